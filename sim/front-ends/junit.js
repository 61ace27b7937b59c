// A JUnit XML report of scenario runs, as CI systems read it: a test suite a sketch, a test
// case a step, each failed step's message and what was seen.
const escape = (text) => String(text).replace(/[<>&"']/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c])
  // XML 1.0 has no place for most control characters; serial text may hold them.
  .replace(/[\x00-\x08\x0b\x0c\x0e-\x1f]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);

// results: [{ name, steps: [{ text, ok, ns, seen }], error (a bad file, a run that stopped), wallMs }]
export function junitXml(results) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>'];
  const total = (f) => results.reduce((n, r) => n + f(r), 0);
  const failures = (r) => r.steps.filter((s) => s.ok === false).length;
  const errors = (r) => (r.error ? 1 : 0);
  const cases = (r) => r.steps.length + errors(r);
  lines.push(`<testsuites name="sim-test" tests="${total(cases)}" failures="${total(failures)}" errors="${total(errors)}">`);
  for (const r of results) {
    const seconds = ((r.wallMs ?? 0) / 1000).toFixed(3);
    lines.push(`  <testsuite name="${escape(r.name)}" tests="${cases(r)}" failures="${failures(r)}" errors="${errors(r)}" skipped="${r.steps.filter((s) => s.ok === null).length}" time="${seconds}">`);
    if (r.error) lines.push(`    <testcase classname="${escape(r.name)}" name="files"><error message="${escape(r.error)}"/></testcase>`);
    r.steps.forEach((s, i) => {
      const name = `step ${i + 1}: ${s.text}`;
      const at = s.ns === undefined ? '' : ` at ${(s.ns / 1e9).toFixed(3)} s`;
      if (s.ok) lines.push(`    <testcase classname="${escape(r.name)}" name="${escape(name)}"/>`);
      else if (s.ok === null) lines.push(`    <testcase classname="${escape(r.name)}" name="${escape(name)}"><skipped message="not run: an earlier step failed"/></testcase>`);
      else lines.push(`    <testcase classname="${escape(r.name)}" name="${escape(name)}"><failure message="${escape(`${s.seen}${at}`)}"/></testcase>`);
    });
    lines.push('  </testsuite>');
  }
  lines.push('</testsuites>');
  return lines.join('\n') + '\n';
}
