// A reporter for node's test runner that make test adds to its own: how long each test file's
// tests took, a line each ("MS<tab>FILE"), so that the next run starts the longest files first.
export default async function* testFileTimes(source) {
  const times = new Map();
  for await (const { type, data } of source) {
    if ((type === 'test:pass' || type === 'test:fail') && data.nesting === 0 && data.file) {
      times.set(data.file, (times.get(data.file) ?? 0) + data.details.duration_ms);
    }
  }
  for (const [file, ms] of times) yield `${Math.round(ms)}\t${file}\n`;
}
