// Prints every first, middle and last name that faker knows in any locale,
// lower case, one a line: the words that the common-word list must not hold.
import { allFakers } from '@faker-js/faker';

const names = new Set();
const add = (v) => {
  if (typeof v === 'string') {
    for (const w of v.split(/[\s-]+/)) if (w) names.add(w.toLowerCase());
  } else if (Array.isArray(v)) {
    v.forEach(add);
  } else if (v && typeof v === 'object') {
    Object.values(v).forEach(add);
  }
};
for (const f of Object.values(allFakers)) {
  const person = f.rawDefinitions?.person;
  if (!person) continue;
  for (const key of ['first_name', 'middle_name', 'last_name']) add(person[key]);
}
process.stdout.write([...names].sort().join('\n') + '\n');
