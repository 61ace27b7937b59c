#!/usr/bin/env node
// Writes core/hardware/regs/*.h (register offsets and fields as #defines) and
// core/hardware/structs/*.h (a C struct per block, laid out by offset) from the chip's register
// map (rp2040.svd; RP2040_SVD names the file). Nothing in those folders is typed by hand: run
// `node scripts/chip-headers.js` after changing the tables below. The output is committed, so
// both build routes (cmake and the Arduino IDE's builder) take it as it is;
// tests/board/chip_headers.test.js checks that running this again gives the same bytes.
//
// Names follow the register map mechanically: <BLOCK>_<REGISTER>_OFFSET, _BITS, _RESET, and per
// field <BLOCK>_<REGISTER>_<FIELD>_RESET, _BITS, _MSB, _LSB, _ACCESS, _VALUE_<ENUM>. Struct
// members are the register names in lower case; the tables below group numbered registers into
// arrays of sub-structs and rename the few members code written for the chip expects under
// another name. The offsets always come from the map.
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
// The register map sits beside the repository (../shared/reference), unless RP2040_SVD names it.
const svdPath = process.env.RP2040_SVD ?? join(root, "..", "shared", "reference", "rp2040.svd");

// ---- the register map, read with a parser for the map's regular layout -----------------------

function tag(text, name) {
  const m = text.match(new RegExp(`<${name}>([\\s\\S]*?)</${name}>`));
  return m ? m[1].trim() : undefined;
}
function all(text, name) {
  const out = [];
  const re = new RegExp(`<${name}(\\s[^>]*)?>([\\s\\S]*?)</${name}>`, "g");
  for (let m; (m = re.exec(text)); ) out.push({ attrs: m[1] ?? "", body: m[2] });
  return out;
}
const num = (s) => Number(s);

export function parseSvd(xml) {
  // Descriptions are free text; dropping them first keeps the tag matching simple.
  const text = xml.replace(/<description>[\s\S]*?<\/description>/g, "");
  const cpu = tag(text, "cpu");
  const peripherals = [];
  const byName = new Map();
  for (const p of all(tag(text, "peripherals"), "peripheral")) {
    const registersText = tag(p.body, "registers");
    const head = registersText === undefined ? p.body : p.body.slice(0, p.body.indexOf("<registers>"));
    const derived = p.attrs.match(/derivedFrom="([^"]+)"/);
    const periph = {
      name: tag(head, "name"),
      base: num(tag(head, "baseAddress")),
      derivedFrom: derived ? derived[1] : undefined,
      interrupts: all(head, "interrupt").map((i) => ({ name: tag(i.body, "name"), value: num(tag(i.body, "value")) })),
      registers: registersText === undefined ? undefined : all(registersText, "register").map(parseRegister),
    };
    peripherals.push(periph);
    byName.set(periph.name, periph);
  }
  for (const p of peripherals) if (p.derivedFrom) p.registers = byName.get(p.derivedFrom).registers;
  return { numInterrupts: num(tag(cpu, "deviceNumInterrupts")), peripherals, byName };
}

function parseRegister({ body }) {
  const fieldsText = tag(body, "fields") ?? "";
  const head = fieldsText ? body.slice(0, body.indexOf("<fields>")) : body;
  return {
    name: tag(head, "name"),
    offset: num(tag(head, "addressOffset")),
    reset: num(tag(head, "resetValue") ?? "0"),
    access: tag(head, "access"),
    fields: all(fieldsText, "field").map(({ body: f }) => {
      const [msb, lsb] = tag(f, "bitRange").replace(/[[\]]/g, "").split(":").map(Number);
      const enumsText = tag(f, "enumeratedValues") ?? "";
      return {
        name: tag(f, "name"),
        msb,
        lsb,
        access: tag(f, "access"),
        modified: tag(f, "modifiedWriteValues"),
        readAction: tag(f, "readAction"),
        values: all(enumsText, "enumeratedValue").map((e) => ({ name: tag(e.body, "name"), value: num(tag(e.body, "value")) })),
      };
    }),
  };
}

// ---- which blocks, and how their structs are shaped ------------------------------------------

// header: file name under regs/ and structs/; svd: the peripheral whose registers it describes;
// instances: the peripherals of that layout, each getting a <name>_hw pointer.
// groups: numbered (or named) register families gathered into an array of sub-structs (or one
// member each), matched by a pattern whose first capture is the key and second the member.
// rename: [pattern, replacement] on the register name, before lower-casing.
const BLOCKS = [
  {
    header: "io_bank0", svd: "IO_BANK0", alias: "iobank0_hw_t",
    groups: [
      { re: /^GPIO(\d+)_(STATUS|CTRL)$/, member: "io", type: "io_bank0_status_ctrl_hw_t" },
      { re: /^(PROC0|PROC1|DORMANT_WAKE)_(INT[EFS]\d)$/, member: (k) => `${k.toLowerCase()}_irq_ctrl`, type: "io_bank0_irq_ctrl_hw_t" },
    ],
  },
  { header: "pads_bank0", svd: "PADS_BANK0", alias: "padsbank0_hw_t", rename: [[/^GPIO(\d+)$/, "IO$1"]] },
  {
    header: "sio", svd: "SIO",
    rename: [
      [/_OUT_(SET|CLR)$/, "_$1"], [/_OUT_XOR$/, "_TOGL"], [/_XOR$/, "_TOGL"],
      [/^(POP|PEEK)_LANE(\d)$/, "$1$2"], [/^(POP|PEEK)_FULL$/, "$12"], [/^CTRL_LANE(\d)$/, "CTRL$1"],
      [/^ACCUM(\d)_ADD$/, "ADD_RAW$1"], [/^BASE_1AND0$/, "BASE01"],
    ],
    groups: [{ re: /^INTERP(\d)_(.+)$/, member: "interp", type: "interp_hw_t" }],
  },
  { header: "pwm", svd: "PWM", groups: [{ re: /^CH(\d)_(.+)$/, member: "slice", type: "pwm_slice_hw_t" }] },
  { header: "spi", svd: "SPI0", instances: ["SPI0", "SPI1"], rename: [[/^SSP/, ""]], scalars: /^SSPCR\d$/ },
  { header: "uart", svd: "UART0", instances: ["UART0", "UART1"], rename: [[/^UART/, ""]] },
  { header: "i2c", svd: "I2C0", instances: ["I2C0", "I2C1"], rename: [[/^IC_/, ""]] },
  { header: "timer", svd: "TIMER" },
  {
    header: "clocks", svd: "CLOCKS",
    groups: [{
      re: /^CLK_(GPOUT0|GPOUT1|GPOUT2|GPOUT3|REF|SYS|PERI|USB|ADC|RTC)_(CTRL|DIV|SELECTED)$/,
      keys: ["GPOUT0", "GPOUT1", "GPOUT2", "GPOUT3", "REF", "SYS", "PERI", "USB", "ADC", "RTC"],
      member: "clk", type: "clock_hw_t",
    },
    { re: /^CLK_SYS_(RESUS)_(CTRL|STATUS)$/, member: () => "resus", type: "clock_resus_hw_t" },
    { re: /^(FC0)_(.+)$/, member: () => "fc0", type: "fc_hw_t" }],
  },
  { header: "watchdog", svd: "WATCHDOG" },
  { header: "adc", svd: "ADC" },
  {
    header: "pio", svd: "PIO0", instances: ["PIO0", "PIO1"],
    rename: [[/^IRQ(\d)_(INT[EFS])$/, "$2$1"]],
    groups: [{ re: /^SM(\d)_(.+)$/, member: "sm", type: "pio_sm_hw_t" }],
  },
  {
    header: "dma", svd: "DMA",
    rename: [[/TRANS_COUNT/, "TRANSFER_COUNT"], [/^MULTI_CHAN_TRIGGER$/, "MULTI_CHANNEL_TRIGGER"], [/^CHAN_ABORT$/, "ABORT"]],
    groups: [
      { re: /^CH(\d+)_DBG_(.+)$/, member: "ch_dbg", type: "dma_debug_channel_hw_t" },
      { re: /^CH(\d+)_(.+)$/, member: "ch", type: "dma_channel_hw_t" },
    ],
  },
  { header: "resets", svd: "RESETS" },
  { header: "psm", svd: "PSM" },
  { header: "xosc", svd: "XOSC" },
  { header: "pll", svd: "PLL_SYS", instances: ["PLL_SYS", "PLL_USB"] },
  { header: "vreg_and_chip_reset", svd: "VREG_AND_CHIP_RESET" },
  { header: "syscfg", svd: "SYSCFG" },
  { header: "sysinfo", svd: "SYSINFO" },
  { header: "ppb", svd: "PPB" },
];

// Regions of the memory map that are not register blocks (datasheet 2.2, address map).
const MEMORY = [
  ["ROM_BASE", 0x00000000],
  ["XIP_BASE", 0x10000000],
  ["SRAM_BASE", 0x20000000],
  ["SRAM_END", 0x20042000],
];

// The DMA's data request numbers (datasheet 2.5.3.1, the DREQ table): the register map only
// names TREQ_SEL's timers and PERMANENT, which follow them.
const DREQ = [
  ...[0, 1].flatMap((p) => [
    ...[0, 1, 2, 3].map((sm) => [`DREQ_PIO${p}_TX${sm}`, 8 * p + sm]),
    ...[0, 1, 2, 3].map((sm) => [`DREQ_PIO${p}_RX${sm}`, 8 * p + 4 + sm]),
  ]),
  ["DREQ_SPI0_TX", 16], ["DREQ_SPI0_RX", 17], ["DREQ_SPI1_TX", 18], ["DREQ_SPI1_RX", 19],
  ["DREQ_UART0_TX", 20], ["DREQ_UART0_RX", 21], ["DREQ_UART1_TX", 22], ["DREQ_UART1_RX", 23],
  ...[0, 1, 2, 3, 4, 5, 6, 7].map((n) => [`DREQ_PWM_WRAP${n}`, 24 + n]),
  ["DREQ_I2C0_TX", 32], ["DREQ_I2C0_RX", 33], ["DREQ_I2C1_TX", 34], ["DREQ_I2C1_RX", 35],
  ["DREQ_ADC", 36], ["DREQ_XIP_STREAM", 37], ["DREQ_XIP_SSITX", 38], ["DREQ_XIP_SSIRX", 39],
];

// ---- text ------------------------------------------------------------------------------------

const hex = (v) => `0x${(v >>> 0).toString(16).padStart(8, "0")}u`;
const mask = (msb, lsb) => ((msb - lsb === 31 ? 0xffffffff : ((1 << (msb - lsb + 1)) - 1) << lsb) >>> 0);
const banner = (what) =>
  `// Generated by scripts/chip-headers.js from the RP2040 register map (rp2040.svd): ${what}.\n` +
  `// Do not edit; change the generator and run it again.\n`;

function accessCode(f, regAccess) {
  const a = f.access ?? regAccess;
  if (f.modified === "oneToClear") return "WC";
  if (f.modified === "clear") return "SC";
  if (f.readAction) return a === "read-only" ? "RF" : "RWF";
  return { "read-write": "RW", "read-only": "RO", "write-only": "WO" }[a] ?? "RW";
}

function defines() {
  const seen = new Map();
  const lines = [];
  return {
    add(name, value) {
      if (seen.has(name)) {
        if (seen.get(name) !== value) throw new Error(`${name} defined twice, as ${seen.get(name)} and ${value}`);
        return;
      }
      seen.set(name, value);
      lines.push(`#define ${name} ${value}`);
    },
    blank() { lines.push(""); },
    text: () => lines.join("\n"),
  };
}

function regsHeader(block, periph) {
  const prefix = block.header.toUpperCase();
  const d = defines();
  for (const r of periph.registers) {
    const rn = `${prefix}_${r.name.toUpperCase()}`;
    d.add(`${rn}_OFFSET`, hex(r.offset));
    d.add(`${rn}_BITS`, hex(r.fields.reduce((m, f) => m | mask(f.msb, f.lsb), 0)));
    d.add(`${rn}_RESET`, hex(r.reset));
    for (const f of r.fields) {
      const fn = `${rn}_${f.name.toUpperCase()}`;
      const bits = mask(f.msb, f.lsb);
      d.add(`${fn}_RESET`, `0x${(((r.reset & bits) >>> 0) >>> f.lsb).toString(16)}u`);
      d.add(`${fn}_BITS`, hex(bits));
      d.add(`${fn}_MSB`, `${f.msb}u`);
      d.add(`${fn}_LSB`, `${f.lsb}u`);
      d.add(`${fn}_ACCESS`, `"${accessCode(f, r.access)}"`);
      for (const v of f.values) d.add(`${fn}_VALUE_${v.name.toUpperCase()}`, `0x${v.value.toString(16)}u`);
    }
    d.blank();
  }
  const guard = `HARDWARE_REGS_${prefix}_H`;
  return `${banner(`${periph.name}'s registers`)}#ifndef ${guard}\n#define ${guard}\n\n${d.text()}#endif\n`;
}

function addressmapHeader(svd) {
  const d = defines();
  for (const [n, v] of MEMORY) d.add(n, hex(v));
  d.blank();
  for (const p of [...svd.peripherals].sort((a, b) => a.base - b.base)) d.add(`${p.name}_BASE`, hex(p.base));
  return `${banner("base addresses")}#ifndef HARDWARE_REGS_ADDRESSMAP_H\n#define HARDWARE_REGS_ADDRESSMAP_H\n\n${d.text()}\n\n#endif\n`;
}

function intctrlHeader(svd) {
  const d = defines();
  const irqs = svd.peripherals.flatMap((p) => p.interrupts).sort((a, b) => a.value - b.value);
  for (const i of irqs) d.add(i.name, `${i.value}`);
  d.add("NUM_IRQS", `${svd.numInterrupts}`);
  return `${banner("interrupt numbers")}#ifndef HARDWARE_REGS_INTCTRL_H\n#define HARDWARE_REGS_INTCTRL_H\n\n${d.text()}\n\n#endif\n`;
}

function dreqHeader(svd) {
  const d = defines();
  for (const [n, v] of DREQ) d.add(n, `${v}u`);
  // The rest from TREQ_SEL's enumeration: DREQ_DMA_TIMER0..3 and DREQ_FORCE (PERMANENT).
  const treq = svd.byName.get("DMA").registers.find((r) => r.name === "CH0_CTRL_TRIG").fields.find((f) => f.name === "TREQ_SEL");
  for (const v of treq.values) d.add(v.name === "PERMANENT" ? "DREQ_FORCE" : `DREQ_DMA_${v.name}`, `${v.value}u`);
  return `${banner("DMA data request numbers")}#ifndef HARDWARE_REGS_DREQ_H\n#define HARDWARE_REGS_DREQ_H\n\n${d.text()}\n\n#endif\n`;
}

// ---- struct layout ---------------------------------------------------------------------------

function memberType(r) {
  const acc = r.fields.length ? r.fields.map((f) => f.access ?? r.access) : [r.access];
  if (acc.every((a) => a === "read-only")) return "io_ro_32";
  if (acc.every((a) => a === "write-only")) return "io_wo_32";
  return "io_rw_32";
}

function renamed(block, name) {
  for (const [re, to] of block.rename ?? []) name = name.replace(re, to);
  return name.toLowerCase();
}

// items: {name, offset, size, decl(indent) -> lines, checks: [{path, offset}]}
// Registers NAME0..NAMEn-1 four bytes apart (and nothing else named NAMEk) become one array.
function numberedArrays(items, scalars) {
  const out = [];
  const used = new Set();
  for (const it of items) {
    if (used.has(it)) continue;
    const m = it.kind === "reg" && !(scalars && scalars.test(it.reg)) && it.name.match(/^(.*?[a-z_])(\d+)$/);
    if (m && m[2] === "0") {
      const run = [it];
      for (let k = 1; ; k++) {
        const next = items.find((x) => x.kind === "reg" && x.name === `${m[1]}${k}`);
        if (!next || next.offset !== it.offset + 4 * k || next.type !== it.type) break;
        run.push(next);
      }
      const tail = items.some((x) => x.kind === "reg" && x.name === `${m[1]}${run.length}`);
      if (run.length > 1 && !tail) {
        run.forEach((x) => used.add(x));
        out.push({ kind: "array", name: m[1].replace(/_$/, ""), offset: it.offset, size: 4 * run.length, type: it.type, count: run.length, regs: run });
        continue;
      }
    }
    out.push(it);
  }
  return out;
}

function layout(block, registers, prefix) {
  let items = [];
  const taken = new Set();
  const subTypes = [];
  for (const g of block.groups ?? []) {
    const byKey = new Map();
    for (const r of registers) {
      if (taken.has(r)) continue;
      const m = r.name.match(g.re);
      if (!m) continue;
      taken.add(r);
      if (!byKey.has(m[1])) byKey.set(m[1], []);
      byKey.get(m[1]).push({ r, member: m[2] });
    }
    if (!byKey.size) continue;
    const numeric = !g.keys && [...byKey.keys()].every((k) => /^\d+$/.test(k));
    const keys = g.keys ?? (numeric ? [...byKey.keys()].sort((a, b) => a - b) : [...byKey.keys()]);
    const starts = keys.map((k) => Math.min(...byKey.get(k).map((x) => x.r.offset)));
    // The sub-struct: every member any key has, at its offset from the key's first register.
    const members = new Map();
    keys.forEach((k, i) => {
      for (const { r, member } of byKey.get(k) ?? []) {
        const rel = r.offset - (g.keys ? starts[0] + i * (starts[1] - starts[0]) : starts[i]);
        const prev = members.get(member);
        if (prev && prev.offset !== rel) throw new Error(`${r.name}: ${member} at ${rel}, elsewhere at ${prev.offset}`);
        members.set(member, { kind: "reg", name: renamed(block, member), offset: rel, size: 4, type: memberType(r), reg: member });
      }
    });
    const sub = numberedArrays([...members.values()].sort((a, b) => a.offset - b.offset));
    const stride = keys.length > 1 ? starts[1] - starts[0] : Math.max(...sub.map((x) => x.offset + x.size));
    if (numeric) keys.forEach((k, i) => { if (starts[i] - starts[0] !== i * stride) throw new Error(`${g.member}: uneven stride`); });
    subTypes.push({ type: g.type, size: stride, items: sub });
    const regNames = new Map([...byKey].map(([k, list]) => [k, new Map(list.map(({ r, member }) => [member, r.name]))]));
    if (numeric || g.keys) {
      items.push({ kind: "group", name: g.member, offset: starts[0], size: stride * keys.length, type: g.type, count: keys.length, keys, sub, regNames });
    } else {
      keys.forEach((k, i) => items.push({ kind: "group1", name: g.member(k), offset: starts[i], size: stride, type: g.type, key: k, sub, regNames }));
    }
  }
  for (const r of registers) if (!taken.has(r)) items.push({ kind: "reg", name: renamed(block, r.name), offset: r.offset, size: 4, type: memberType(r), reg: r.name });
  items = numberedArrays(items.sort((a, b) => a.offset - b.offset), block.scalars);
  return { items, subTypes, prefix };
}

function emitMembers(items, size, indent) {
  const lines = [];
  let at = 0;
  let pad = 0;
  for (const it of items) {
    if (it.offset < at) throw new Error(`${it.name} overlaps at ${it.offset}`);
    if (it.offset > at) {
      const words = (it.offset - at) / 4;
      lines.push(`${indent}uint32_t _pad${pad++}${words > 1 ? `[${words}]` : ""};`);
    }
    const type = it.type;
    const dim = it.count ? `[${it.count}]` : "";
    lines.push(`${indent}${type} ${it.name}${dim};  // 0x${it.offset.toString(16)}`);
    at = it.offset + it.size;
  }
  if (size > at) lines.push(`${indent}uint32_t _pad${pad++}${(size - at) / 4 > 1 ? `[${(size - at) / 4}]` : ""};`);
  return lines;
}

// One check a register: the member's offset is the register's offset in the map.
function checks(lay) {
  const out = [];
  const leaf = (path, it, full) => {
    if (it.kind === "reg") out.push([`${path}${it.name}`, full(it.reg)]);
    else it.regs.forEach((r, i) => out.push([`${path}${it.name}[${i}]`, full(r.reg)]));
  };
  for (const it of lay.items) {
    if (it.kind === "reg" || it.kind === "array") leaf("", it, (n) => n);
    else {
      const keys = it.kind === "group" ? it.keys : [it.key];
      keys.forEach((k, i) => {
        const names = it.regNames.get(k);
        if (!names) return;
        const path = it.kind === "group" ? `${it.name}[${i}].` : `${it.name}.`;
        for (const s of it.sub) {
          const parts = s.kind === "reg" ? [s] : s.regs;
          for (const [j, p] of parts.entries()) {
            if (!names.has(p.reg)) continue;
            out.push([s.kind === "reg" ? `${path}${s.name}` : `${path}${s.name}[${j}]`, names.get(p.reg)]);
          }
        }
      });
    }
  }
  return out;
}

function structsHeader(block, svd) {
  const periph = svd.byName.get(block.svd);
  const prefix = block.header.toUpperCase();
  const lay = layout(block, periph.registers, prefix);
  const type = `${block.header}_hw_t`;
  const known = new Set(periph.registers.map((r) => r.name));
  const lines = [];
  lines.push(banner(`${block.header}_hw_t, laid out by ${periph.name}'s register offsets`).trimEnd());
  const guard = `HARDWARE_STRUCTS_${prefix}_H`;
  lines.push(`#ifndef ${guard}`, `#define ${guard}`, "");
  lines.push(`#include "hardware/address_mapped.h"`, `#include "hardware/regs/addressmap.h"`, `#include "hardware/regs/${block.header}.h"`, "");
  for (const s of lay.subTypes) {
    lines.push("typedef struct {", ...emitMembers(s.items, s.size, "  "), `} ${s.type};`, "");
  }
  const end = Math.max(...lay.items.map((x) => x.offset + x.size));
  lines.push("typedef struct {", ...emitMembers(lay.items, end, "  "), `} ${type};`);
  if (block.alias) lines.push(`typedef ${type} ${block.alias};`);
  lines.push("");
  for (const inst of block.instances ?? [block.svd]) lines.push(`#define ${inst.toLowerCase()}_hw ((${type} *)${inst}_BASE)`);
  lines.push("");
  for (const [path, reg] of checks(lay)) {
    if (!known.has(reg)) throw new Error(`${block.header}: no register ${reg} for ${path}`);
    lines.push(`hw_static_assert(__builtin_offsetof(${type}, ${path}) == ${prefix}_${reg.toUpperCase()}_OFFSET);`);
  }
  lines.push("", "#endif", "");
  return lines.join("\n");
}

// ---- files -----------------------------------------------------------------------------------

export function generate(svdText) {
  const svd = parseSvd(svdText);
  const files = new Map();
  files.set("regs/addressmap.h", addressmapHeader(svd));
  files.set("regs/intctrl.h", intctrlHeader(svd));
  files.set("regs/dreq.h", dreqHeader(svd));
  for (const block of BLOCKS) {
    files.set(`regs/${block.header}.h`, regsHeader(block, svd.byName.get(block.svd)));
    files.set(`structs/${block.header}.h`, structsHeader(block, svd));
  }
  return files;
}

function main() {
  const outDir = process.argv.slice(2).find((a) => !a.startsWith("--")) ?? join(root, "core", "hardware");
  const files = generate(readFileSync(svdPath, "utf8"));
  for (const [rel, text] of files) {
    const path = join(outDir, rel);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  }
  console.log(`${files.size} headers in ${outDir}`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
