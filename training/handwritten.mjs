// Training documents made from the hand-written calibration texts: each text
// with personal data is written out in several variants whose values are
// replaced by others of the same type and shape (names from faker's locale
// of the text, digits and letters of ids, phones and keys drawn anew), so the
// model learns the carriers people actually write (first names in chat and
// e-mail bodies, kin words, records pasted as they come) rather than the
// values. Texts without personal data are written out as they are.
//
// A held-out part is never written out: every other text of the sets added
// on 2026-12-14 and every text of the sets added after the first model
// trained on this, so that calibration and the choice between models still
// see texts the model never trained on.
//
//   node handwritten.mjs --in calibration/calibration.jsonl --variants 20 --seed 1 > work/handwritten.jsonl
//   node handwritten.mjs --in calibration/calibration.jsonl --held-out > work/held_out.jsonl
import fs from 'node:fs';
import { rng, fakerFor } from './values.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const input = opt('--in', 'calibration/calibration.jsonl');
const variants = Number(opt('--variants', '20'));
const negativeCopies = Number(opt('--negative-copies', '4'));
const seed = Number(opt('--seed', '1'));
const wantHeldOut = args.includes('--held-out');

// Sets written by authors who never saw the detector: their odd-numbered
// texts are held out (calibration, and a check no model trained on).
export const FRESH_SETS = new Set(['en-10', 'en-11', 'de-5', 'de-6', 'fr-5', 'fr-6', 'es-5', 'es-6', 'it-3', 'it-4',
  'nl-3', 'nl-4', 'pt-3', 'pt-4', 'pl-3', 'pl-4', 'ja-5', 'zh-5', 'tr-5',
  // written after the first model trained on the sets above
  'en-12', 'de-7', 'fr-7', 'es-7', 'it-5', 'nl-5', 'pt-5', 'pl-5', 'ja-6', 'zh-6', 'tr-6',
  // written after the second
  'en-13', 'en-14', 'de-8', 'fr-8', 'es-8', 'it-6', 'nl-6', 'pt-6', 'pl-6', 'ja-7', 'zh-7', 'tr-7',
  // written after the third
  'en-15', 'en-16', 'de-9', 'fr-9', 'es-9', 'it-7', 'nl-7', 'pt-7', 'pl-7', 'ja-8', 'zh-8', 'tr-8']);

export function heldOut(id) {
  const cut = id.lastIndexOf('-');
  return FRESH_SETS.has(id.slice(0, cut)) && Number(id.slice(cut + 1)) % 2 === 1;
}

const DIG = '0123456789';
const UP = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const LOW = 'abcdefghijklmnopqrstuvwxyz';
const isUpper = (c) => c !== c.toLowerCase() && c === c.toUpperCase();
const isLetter = (c) => c.toLowerCase() !== c.toUpperCase();
const isHan = (c) => /[\u3400-\u9fff]/.test(c);
const ascii = (s) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/ł/g, 'l').replace(/ß/g, 'ss')
  .replace(/ı/g, 'i').toLowerCase();

// Same shape, new characters: digits for digits, letters of the same case for
// ASCII letters; a provider's prefix ("sk-", "ghp_", "IBAN"'s country) stays.
function reshape(r, v, keepPrefix) {
  let keep = 0;
  if (keepPrefix) {
    const m = v.match(/^[A-Za-z]{1,5}[-_]|^[A-Z]{2}(?=\d\d)|^\+\d{1,3}/);
    if (m) keep = m[0].length;
  }
  let out = v.slice(0, keep);
  for (let i = keep; i < v.length; i++) {
    const c = v[i];
    if (c >= '0' && c <= '9') out += i === keep && c !== '0' ? r.chars('123456789', 1) : r.chars(DIG, 1);
    else if (c >= 'A' && c <= 'Z') out += r.chars(UP, 1);
    else if (c >= 'a' && c <= 'z') out += r.chars(LOW, 1);
    else out += c;
  }
  return out;
}

// A date with its numbers drawn anew within their range; month names stay.
function redate(r, v) {
  return v.replace(/\d+/g, (n) => {
    const pad = (x) => String(x).padStart(n.length, '0');
    if (n.length === 4) return String(r.int(1940, 2029));
    const x = Number(n);
    if (x > 31) return pad(r.int(0, 99));
    if (x > 12) return pad(r.int(13, 28));
    return pad(r.int(1, 12));
  });
}

// Names: each word of the text's names maps to a new word of the same role
// (the first word of a name to a first name, the others to surnames), so a
// person named twice is renamed alike; case and initials keep their form.
class Renamer {
  constructor(r, lang) {
    this.r = r;
    this.lang = lang;
    this.f = fakerFor(lang, r);
    this.f.seed(r.int(1, 2 ** 30));
    this.map = new Map();
  }

  word(w, first) {
    if (this.map.has(w)) return this.map.get(w);
    const bare = w.replace(/[.,]$/, '');
    const tail = w.slice(bare.length);
    let out;
    if (bare.length <= 1 || (bare.length === 2 && bare.endsWith('.'))) {
      out = this.r.chars(UP, 1) + bare.slice(1);
    } else if (!isLetter(bare[0])) {
      out = bare;
    } else if (/^(van|von|der|den|de|da|do|dos|di|del|la|le|du|y|e|ten|ter|bin|al)$/i.test(bare)) {
      out = bare;
    } else {
      let fresh = first ? this.f.person.firstName() : this.f.person.lastName();
      if (bare === bare.toUpperCase() && bare.length > 1) fresh = fresh.toUpperCase();
      else if (bare === bare.toLowerCase()) fresh = fresh.toLowerCase();
      out = fresh;
    }
    out += tail;
    this.map.set(w, out);
    return out;
  }

  name(v) {
    // Kana names and Polish names in a case stay as written now and then:
    // faker has no kana, and the cases carry the grammar of the sentence.
    if (/[\u30a0-\u30ff]/.test(v)) return v;
    if ([...v].every((c) => isHan(c) || c === ' ')) {
      if (this.map.has(v)) return this.map.get(v);
      const fz = fakerFor(this.lang === 'ja' ? 'ja' : 'zh', this.r);
      fz.seed(this.r.int(1, 2 ** 30));
      const n = [...v.replace(/ /g, '')].length;
      let out;
      if (n === 1) out = fz.person.lastName();
      else if (v.includes(' ')) out = `${fz.person.lastName()} ${fz.person.firstName()}`;
      else out = n === 2 && this.r.chance(0.5) ? fz.person.firstName() : `${fz.person.lastName()}${fz.person.firstName()}`;
      this.map.set(v, out);
      return out;
    }
    const words = v.split(/( +|-(?=\p{Lu}))/u);
    let first = true;
    return words.map((w) => {
      if (/^( +|-)$/.test(w) || w === '') return w;
      const out = this.word(w, first);
      first = false;
      return out;
    }).join('');
  }

  // An e-mail address that spells a renamed person follows the new name.
  email(v) {
    let out = v;
    for (const [from, to] of this.map) {
      const a = ascii(from.replace(/[.,]$/, ''));
      if (a.length < 3 || !/^[a-z]+$/.test(a)) continue;
      const b = ascii(to.replace(/[.,]$/, '')).replace(/[^a-z]/g, '');
      out = out.replace(new RegExp(a, 'gi'), b);
    }
    return out === v ? reshape(this.r, v.replace(/@.*/, ''), false) + v.slice(v.indexOf('@')) : out;
  }
}

function variant(r, row, renamer) {
  const spans = [...row.spans].sort((a, b) => a.start - b.start);
  const cps = [...row.text];
  const segs = [];
  let at = 0;
  // Persons first, so that e-mail addresses can follow the new names.
  const fresh = new Map();
  for (const sp of spans) {
    if (sp.type !== 'private_person') continue;
    const v = cps.slice(sp.start, sp.end).join('');
    fresh.set(sp, r.chance(0.15) ? v : renamer.name(v));
  }
  for (const sp of spans) {
    if (sp.start < at) continue;
    if (sp.start > at) segs.push([cps.slice(at, sp.start).join(''), null]);
    const v = cps.slice(sp.start, sp.end).join('');
    let out;
    switch (sp.type) {
      case 'private_person': out = fresh.get(sp); break;
      case 'private_email': out = renamer.email(v); break;
      case 'private_date': out = redate(r, v); break;
      case 'private_address': out = v.replace(/\d+/g, (n) => reshape(r, n, false)); break;
      case 'private_url': out = v.replace(/\d+/g, (n) => reshape(r, n, false)); break;
      default: out = reshape(r, v, true);
    }
    segs.push([out, sp.type]);
    at = sp.end;
  }
  if (at < cps.length) segs.push([cps.slice(at).join(''), null]);
  // Names the gold marks only once may come back unmarked elsewhere ("Kavya"
  // after "Kavya Menon"): rename them there too, so no old name is left in
  // the text as a word the model is told is no name.
  for (const seg of segs) {
    if (seg[1] !== null) continue;
    for (const [from, to] of renamer.map) {
      if (from.length < 3 || from === to || !/^\p{Lu}/u.test(from)) continue;
      seg[0] = seg[0].replace(new RegExp(`(?<![\\p{L}\\p{N}])${from.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(?![\\p{L}\\p{N}])`, 'gu'), to);
    }
  }
  return { lang: row.lang, kind: `handwritten-${row.kind}`, segs };
}

const rows = fs.readFileSync(input, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
const r = rng(seed);
const out = [];
for (const row of rows) {
  if (heldOut(row.id) !== wantHeldOut) continue;
  if (wantHeldOut) {
    out.push(JSON.stringify(row));
    continue;
  }
  if (row.spans.length === 0) {
    for (let k = 0; k < negativeCopies; k++) out.push(JSON.stringify({ lang: row.lang, kind: `handwritten-${row.kind}`, segs: [[row.text, null]] }));
    continue;
  }
  for (let k = 0; k < variants; k++) out.push(JSON.stringify(variant(r, row, new Renamer(r, row.lang))));
}
process.stdout.write(out.join('\n') + '\n');
