// Writes names as the lines of a C++ list of wide string literals on stdout,
// sorted by UTF-16 code unit (the detector searches the lists by binary
// search), after a comment line that says where they come from.
export function writeCppList(comment, names) {
  const sorted = [...new Set(names)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const escape = (s) => [...s].map((c) => {
    const code = c.codePointAt(0);
    if (code < 128) return c === '"' || c === '\\' ? `\\${c}` : c;
    return code > 0xffff ? `\\U${code.toString(16).padStart(8, '0')}` : `\\u${code.toString(16).padStart(4, '0')}`;
  }).join('');
  process.stdout.write(`${comment}\n`);
  for (const n of sorted) process.stdout.write(`L"${escape(n)}",\n`);
}
