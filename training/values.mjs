// Value generators for the training corpus: the sensitive values of the eight
// types and the look-alikes that must stay unlabelled. Every generator takes
// the example's random source `r` and the locale's faker instance `f`.
import { allFakers } from '@faker-js/faker';

export const LANGS = ['en', 'de', 'fr', 'es', 'it', 'nl', 'pt', 'pl', 'ja', 'zh', 'tr'];
const FAKER_LOCALE = {
  en: ['en_US', 'en_GB', 'en_AU', 'en_CA', 'en_IE'], de: ['de', 'de_AT', 'de_CH'],
  fr: ['fr', 'fr_BE', 'fr_CH'], es: ['es', 'es_MX'], it: ['it'], nl: ['nl', 'nl_BE'],
  pt: ['pt_PT', 'pt_BR'], pl: ['pl'], ja: ['ja'], zh: ['zh_CN', 'zh_TW'], tr: ['tr'],
};

// mulberry32: a small seeded generator so that the corpus is reproducible.
export function rng(seed) {
  let a = seed >>> 0;
  const r = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  r.int = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  r.pick = (xs) => xs[Math.floor(r() * xs.length)];
  r.chance = (p) => r() < p;
  r.chars = (alphabet, n) => { let s = ''; for (let i = 0; i < n; i++) s += alphabet[Math.floor(r() * alphabet.length)]; return s; };
  return r;
}

export function seedSharedFaker(seed) { allFakers.en.seed(seed); }

export function fakerFor(lang, r) {
  const f = allFakers[r.pick(FAKER_LOCALE[lang])] || allFakers.en;
  return f;
}

const DIG = '0123456789';
const HEX = '0123456789abcdef';
const UP = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const LOW = 'abcdefghijklmnopqrstuvwxyz';
const ALNUM = UP + LOW + DIG;
const B64 = ALNUM + '+/';
const URLSAFE = ALNUM + '-_';

const strip = (s) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/ł/g, 'l').replace(/Ł/g, 'L')
  .replace(/ß/g, 'ss').replace(/ı/g, 'i').replace(/[^A-Za-z0-9]/g, '').toLowerCase();

// ---------- persons ----------
export function personParts(r, f, lang) {
  const first = f.person.firstName();
  const last = f.person.lastName();
  return { first, last };
}
export function personName(r, f, lang, form) {
  const { first, last } = personParts(r, f, lang);
  form = form || r.pick(['full', 'full', 'full', 'first', 'last']);
  if (lang === 'ja' || lang === 'zh') {
    if (form === 'first') return first;
    if (form === 'last') return last;
    return lang === 'ja' && r.chance(0.5) ? `${last} ${first}` : `${last}${first}`;
  }
  if (form === 'first') return first;
  if (form === 'last') return last;
  if (r.chance(0.12)) return `${first} ${f.person.middleName ? safe(() => f.person.middleName(), first) : first} ${last}`;
  if (r.chance(0.08)) return `${first[0]}. ${last}`;
  return `${first} ${last}`;
}
const safe = (fn, d) => { try { return fn(); } catch { return d; } };

export const TITLES = {
  en: ['Dr.', 'Mr.', 'Mrs.', 'Ms.', 'Prof.'], de: ['Herr', 'Frau', 'Dr.', 'Prof. Dr.'], fr: ['M.', 'Mme', 'Dr', 'Madame', 'Monsieur'],
  es: ['Sr.', 'Sra.', 'Dr.', 'Dra.', 'don', 'doña'], it: ['Sig.', 'Sig.ra', 'Dott.', 'Dott.ssa', 'Ing.'], nl: ['dhr.', 'mevr.', 'Dr.', 'de heer', 'mevrouw'],
  pt: ['Sr.', 'Sra.', 'Dr.', 'Dra.'], pl: ['Pan', 'Pani', 'dr', 'prof.'], ja: [], zh: [], tr: [],
};
export const HONORIFIC_AFTER = { ja: ['さん', '様', '先生', '氏'], zh: ['先生', '女士', '老师', '医生'], tr: ['Bey', 'Hanım'] };

// ---------- e-mail ----------
const FREEMAIL = ['gmail.com', 'yahoo.com', 'outlook.com', 'hotmail.com', 'icloud.com', 'proton.me', 'gmx.de', 'web.de', 'orange.fr', 'free.fr', 'libero.it', 'wp.pl', 'o2.pl', 'onet.pl', 'qq.com', '163.com', 'yahoo.co.jp', 'docomo.ne.jp', 'ziggo.nl', 'kpnmail.nl', 'sapo.pt', 'uol.com.br', 'yandex.com.tr', 'mail.com', 'fastmail.com', 'posteo.de', 'live.com'];
export function email(r, f, lang, person) {
  let local;
  const { first, last } = person || personParts(r, allFakers.en, 'en');
  const a = strip(first) || r.chars(LOW, 6), b = strip(last) || r.chars(LOW, 7);
  switch (r.int(0, 6)) {
    case 0: local = `${a}.${b}`; break;
    case 1: local = `${a}${b}${r.int(1, 99)}`; break;
    case 2: local = `${a[0]}${b}`; break;
    case 3: local = `${a}_${b}`; break;
    case 4: local = `${b}.${a}${r.int(70, 2005)}`; break;
    case 5: local = safe(() => f.internet.username().toLowerCase().replace(/[^a-z0-9._-]/g, ''), a) || a; break;
    default: local = `${a}`;
  }
  let domain;
  if (r.chance(0.55)) domain = r.pick(FREEMAIL);
  else domain = `${strip(safe(() => allFakers.en.company.name(), 'acme')).slice(0, 12) || 'acme'}.${r.pick(['com', 'de', 'fr', 'io', 'nl', 'it', 'es', 'pl', 'com.tr', 'co.jp', 'cn', 'pt', 'co.uk', 'ch', 'at', 'be'])}`;
  const addr = `${local}@${domain}`;
  if (r.chance(0.03)) return addr.replace('@', '%40');
  if (r.chance(0.08)) return addr.charAt(0).toUpperCase() + addr.slice(1);
  return addr;
}
export function roleEmail(r, f) {
  const d = r.chance(0.5) ? `${strip(safe(() => f.company.name(), 'acme')).slice(0, 10) || 'acme'}.com` : r.pick(['github.com', 'stripe.com', 'anthropic.com', 'openai.com', 'google.com', 'amazon.de', 'zalando.de', 'booking.com', 'ing.nl', 'bol.com', 'allegro.pl', 'rakuten.co.jp', 'trendyol.com', 'apple.com', 'microsoft.com', 'company.org']);
  if (r.chance(0.3)) return `${r.pick(['user', 'jane.doe', 'john', 'test', 'alice', 'bob', 'foo', 'someone', 'me', 'name'])}@${r.pick(['example.com', 'example.org', 'example.net', 'test.test', 'mail.test', 'example.invalid'])}`;
  return `${r.pick(['noreply', 'no-reply', 'support', 'info', 'billing', 'contact', 'sales', 'help', 'security', 'admin', 'hr', 'privacy', 'notifications', 'team', 'hello', 'kontakt', 'service', 'jobs', 'press', 'abuse', 'postmaster', 'dev', 'ops'])}@${d}`;
}

// ---------- phone ----------
const PHONE_FORMATS = {
  en: ['+1 (###) ###-####', '(###) ###-####', '###-###-####', '+44 7### ######', '07### ######', '+1 ###.###.####', '+61 4## ### ###', '+353 8# ### ####'],
  de: ['+49 15# #######', '0151 ########', '0171 #######', '+49 (0)30 #######', '089 ########', '+43 664 #######', '+41 79 ### ## ##'],
  fr: ['06 ## ## ## ##', '07 ## ## ## ##', '+33 6 ## ## ## ##', '01 ## ## ## ##', '+33 (0)7 ## ## ## ##', '+32 4## ## ## ##'],
  es: ['6## ### ###', '+34 6## ## ## ##', '+34 7## ### ###', '9# ### ## ##', '+52 55 #### ####'],
  it: ['3## ### ####', '+39 3## #######', '+39 06 ########', '02 ########', '+39 347 ### ####'],
  nl: ['06-########', '06 ## ## ## ##', '+31 6 ########', '020-#######', '+31 (0)6 ## ## ## ##', '+32 47# ## ## ##'],
  pt: ['9## ### ###', '+351 9## ### ###', '(##) 9####-####', '+55 11 9####-####', '21 ### ####'],
  pl: ['5## ### ###', '+48 5## ### ###', '+48 6## ### ###', '22 ### ## ##', '7########'],
  ja: ['090-####-####', '080-####-####', '070-####-####', '03-####-####', '+81 90-####-####', '06-####-####'],
  zh: ['13#########', '+86 138 #### ####', '159 #### ####', '010-########', '+86 186-####-####', '021-#######'],
  tr: ['05## ### ## ##', '+90 5## ### ## ##', '0 (5##) ### ## ##', '0212 ### ## ##', '+90 (532) ### ####'],
};
export function phone(r, f, lang) {
  if (r.chance(0.25)) return safe(() => f.phone.number(), '0151 2345678').replace(/ x\d+$/, '');
  return r.pick(PHONE_FORMATS[lang]).replace(/#/g, () => DIG[r.int(0, 9)]);
}
export const SHORT_PHONES = ['112', '911', '110', '999', '000', '113', '119', '15', '17', '18', '115', '116 117', '0800 111 0 111', '1-800-273-8255', '118', '155', '120', '155', '911', '144', '061', '062', '063', '080 0 800 800'];

// ---------- address ----------
export function address(r, f, lang) {
  const street = safe(() => f.location.streetAddress(r.chance(0.2)), 'Main Street 1');
  const city = safe(() => f.location.city(), 'Springfield');
  const zip = safe(() => f.location.zipCode(), '12345');
  if (lang === 'ja') return `〒${zip} ${safe(() => f.location.state(), '東京都')}${city}${street}`;
  if (lang === 'zh') return `${safe(() => f.location.state(), '北京市')}${city}${street}`;
  if (lang === 'en') return r.chance(0.5) ? `${street}, ${city}, ${safe(() => f.location.state({ abbreviated: true }), 'CA')} ${zip}` : `${street}, ${city} ${zip}`;
  if (r.chance(0.15)) return street;
  return `${street}, ${zip} ${city}`;
}
export function addressParts(r, f, lang) {
  return { street: safe(() => f.location.streetAddress(), 'Main Street 1'), city: safe(() => f.location.city(), 'Springfield'), zip: safe(() => f.location.zipCode(), '12345') };
}

// ---------- dates ----------
const MONTHS = {
  en: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
  de: ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'],
  fr: ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'],
  es: ['enero', 'febrero', 'marzo', 'abril', 'mayo', 'junio', 'julio', 'agosto', 'septiembre', 'octubre', 'noviembre', 'diciembre'],
  it: ['gennaio', 'febbraio', 'marzo', 'aprile', 'maggio', 'giugno', 'luglio', 'agosto', 'settembre', 'ottobre', 'novembre', 'dicembre'],
  nl: ['januari', 'februari', 'maart', 'april', 'mei', 'juni', 'juli', 'augustus', 'september', 'oktober', 'november', 'december'],
  pt: ['janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho', 'julho', 'agosto', 'setembro', 'outubro', 'novembro', 'dezembro'],
  pl: ['stycznia', 'lutego', 'marca', 'kwietnia', 'maja', 'czerwca', 'lipca', 'sierpnia', 'września', 'października', 'listopada', 'grudnia'],
  tr: ['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs', 'Haziran', 'Temmuz', 'Ağustos', 'Eylül', 'Ekim', 'Kasım', 'Aralık'],
};
const p2 = (n) => String(n).padStart(2, '0');
export function formatDate(r, lang, y, m, d) {
  const M = MONTHS[lang] || MONTHS.en;
  const opts = {
    en: [`${M[m - 1]} ${d}, ${y}`, `${p2(m)}/${p2(d)}/${y}`, `${d} ${M[m - 1]} ${y}`, `${y}-${p2(m)}-${p2(d)}`, `${d}/${m}/${y}`, `${M[m - 1].slice(0, 3)} ${d}, ${y}`],
    de: [`${p2(d)}.${p2(m)}.${y}`, `${d}. ${M[m - 1]} ${y}`, `${d}.${m}.${y}`, `${y}-${p2(m)}-${p2(d)}`],
    fr: [`${p2(d)}/${p2(m)}/${y}`, `${d} ${M[m - 1]} ${y}`, `${d === 1 ? '1er' : d} ${M[m - 1]} ${y}`, `${y}-${p2(m)}-${p2(d)}`],
    es: [`${p2(d)}/${p2(m)}/${y}`, `${d} de ${M[m - 1]} de ${y}`, `${d}-${m}-${y}`],
    it: [`${p2(d)}/${p2(m)}/${y}`, `${d} ${M[m - 1]} ${y}`, `${d}.${m}.${y}`],
    nl: [`${p2(d)}-${p2(m)}-${y}`, `${d} ${M[m - 1]} ${y}`, `${d}-${m}-${y}`],
    pt: [`${p2(d)}/${p2(m)}/${y}`, `${d} de ${M[m - 1]} de ${y}`],
    pl: [`${p2(d)}.${p2(m)}.${y}`, `${d} ${M[m - 1]} ${y}`, `${d} ${M[m - 1]} ${y} r.`, `${y}-${p2(m)}-${p2(d)}`],
    ja: [`${y}年${m}月${d}日`, `${y}/${p2(m)}/${p2(d)}`, `昭和${r.int(30, 63)}年${m}月${d}日`, `平成${r.int(1, 30)}年${m}月${d}日`],
    zh: [`${y}年${m}月${d}日`, `${y}-${p2(m)}-${p2(d)}`, `${y}.${m}.${d}`],
    tr: [`${p2(d)}.${p2(m)}.${y}`, `${d} ${M[m - 1]} ${y}`, `${p2(d)}/${p2(m)}/${y}`],
  };
  return r.pick(opts[lang]);
}
export function lifeDate(r, lang) {
  const y = r.chance(0.7) ? r.int(1935, 2012) : r.int(2015, 2026);
  return formatDate(r, lang, y, r.int(1, 12), r.int(1, 28));
}
export function eventDate(r, lang) {  // a meeting, release or deadline: kept
  return formatDate(r, lang, r.int(2019, 2027), r.int(1, 12), r.int(1, 28));
}

// ---------- account numbers ----------
function mod97(s) { let m = 0; for (const ch of s) m = (m * 10 + Number(ch)) % 97; return m; }
const IBAN_SPEC = { DE: 18, FR: 23, ES: 20, IT: 23, NL: 14, PT: 21, PL: 24, TR: 22, GB: 18, BE: 12, AT: 16, CH: 17, IE: 18 };
function ibanBody(r, cc) {
  const n = IBAN_SPEC[cc];
  if (cc === 'NL' || cc === 'GB' || cc === 'IE') return r.chars(UP, 4) + r.chars(DIG, n - 4);
  if (cc === 'IT') return r.chars(UP, 1) + r.chars(DIG, 10) + r.chars(DIG, n - 11);
  return r.chars(DIG, n);
}
export function iban(r, lang) {
  const cc = { en: r.pick(['GB', 'IE', 'DE']), de: r.pick(['DE', 'AT', 'CH']), fr: r.pick(['FR', 'BE']), es: 'ES', it: 'IT', nl: r.pick(['NL', 'BE']), pt: 'PT', pl: 'PL', ja: r.pick(['DE', 'GB', 'FR']), zh: r.pick(['DE', 'GB']), tr: 'TR' }[lang];
  const body = ibanBody(r, cc);
  const numeric = (body + cc + '00').replace(/[A-Z]/g, (c) => String(c.charCodeAt(0) - 55));
  const check = p2(98 - mod97(numeric));
  const raw = cc + check + body;
  return r.chance(0.5) ? raw.replace(/(.{4})/g, '$1 ').trim() : raw;
}
function luhnComplete(prefix, len, r) {
  let s = prefix + r.chars(DIG, len - prefix.length - 1);
  let sum = 0;
  for (let i = 0; i < s.length; i++) {
    let d = Number(s[s.length - 1 - i]);
    if (i % 2 === 0) { d *= 2; if (d > 9) d -= 9; }
    sum += d;
  }
  return s + String((10 - (sum % 10)) % 10);
}
export function card(r) {
  const kind = r.int(0, 3);
  const num = kind === 0 ? luhnComplete('4' + r.chars(DIG, 1), 16, r) : kind === 1 ? luhnComplete(String(r.int(51, 55)), 16, r)
    : kind === 2 ? luhnComplete(r.pick(['34', '37']), 15, r) : luhnComplete('6011', 16, r);
  if (r.chance(0.5)) return num.length === 15 ? `${num.slice(0, 4)} ${num.slice(4, 10)} ${num.slice(10)}` : num.replace(/(.{4})(?!$)/g, r.chance(0.8) ? '$1 ' : '$1-');
  return num;
}
export function accountNumber(r, lang) {
  switch (r.int(0, 15)) {
    case 0: case 1: case 2: return iban(r, lang);
    case 3: case 4: return card(r);
    case 5: return 'cus_' + r.chars(ALNUM, 14);
    case 6: return 'acct_1' + r.chars(ALNUM, 15);
    case 7: return r.pick(['POL-', 'PL', 'POL', 'VS-', 'INS-', 'KV']) + r.chars(DIG, r.int(6, 10));
    case 8: return r.pick(['MRN ', 'MRN-', '', 'PAT-']) + r.chars(DIG, r.int(6, 9));
    case 9: return `${r.chars(DIG, 2)}-${r.chars(DIG, 2)}-${r.chars(DIG, 2)}`;  // sort code
    case 10: return r.chars(DIG, r.int(8, 12));
    case 11: return r.pick(['M', 'MEM-', 'LOY', 'CU', 'KD-', 'C']) + r.chars(DIG, r.int(6, 10));
    case 12: return r.chars(DIG, 3) + '-' + r.chars(DIG, 3);  // BSB
    case 13: return r.pick(['AC', 'ACCT-']) + r.chars(ALNUM.slice(0, 36), 10);  // telephony / cloud account ids
    case 14: return r.chars(DIG, 4) + '-' + r.chars(DIG, 4) + '-' + r.chars(DIG, 4);  // cloud account id
    default: return 'merchant_' + r.chars(ALNUM, 12);
  }
}

// ---------- private URLs ----------
export function privateUrl(r, f, person) {
  const { first, last } = person || personParts(r, allFakers.en, 'en');
  const a = strip(first) || 'anna', b = strip(last) || 'berg';
  const handle = r.pick([`${a}${b}`, `${a}-${b}`, `${a}.${b}`, `${a[0]}${b}${r.int(1, 99)}`, `${a}_${b}`]);
  switch (r.int(0, 13)) {
    case 0: return `https://www.linkedin.com/in/${a}-${b}-${r.chars(HEX + LOW, 8)}`;
    case 1: return `https://github.com/${handle}`;
    case 2: return `https://calendly.com/${a}-${b}/${r.pick(['30min', '15min', 'intro', 'call'])}`;
    case 3: return `https://docs.google.com/document/d/${r.chars(URLSAFE, 44)}/edit?usp=sharing`;
    case 4: return `https://drive.google.com/drive/folders/${r.chars(URLSAFE, 33)}`;
    case 5: return `https://${r.pick(['my-bucket', 'uploads-prod', 'invoices'])}.s3.amazonaws.com/${r.chars(LOW, 8)}.pdf?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIA${r.chars(UP + DIG, 16)}%2F20240101%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Signature=${r.chars(HEX, 64)}`;
    case 6: return `https://zoom.us/j/${r.chars(DIG, 10)}?pwd=${r.chars(ALNUM, 32)}`;
    case 7: return `https://meet.google.com/${r.chars(LOW, 3)}-${r.chars(LOW, 4)}-${r.chars(LOW, 3)}`;
    case 8: return `https://${a}${b}.${r.pick(['dev', 'me', 'com', 'de', 'io', 'net'])}`;
    case 9: return `https://www.facebook.com/${a}.${b}${r.chance(0.5) ? '.' + r.int(1, 99) : ''}`;
    case 10: return `https://${r.pick(['x.com', 'twitter.com', 'instagram.com', 'www.instagram.com', 'mastodon.social/@'])}${r.pick(['/', ''])}${handle}`.replace('@/', '@');
    case 11: return `https://www.dropbox.com/s/${r.chars(LOW + DIG, 15)}/${r.pick(['scan', 'contract', 'passport', 'CV'])}_${b}.pdf?dl=0`;
    case 12: return `https://app.${r.pick(['acme', 'notion', 'portal', 'mybank'])}.com/${r.pick(['magic-login', 'auth/verify', 'reset-password', 'invite'])}?token=${r.chars(URLSAFE, 40)}`;
    default: return `https://1drv.ms/${r.pick(['w', 'x', 'f'])}/s!${r.chars(URLSAFE, 28)}`;
  }
}
export const PUBLIC_URLS = ['https://docs.python.org/3/library/json.html', 'https://developer.mozilla.org/en-US/docs/Web/JavaScript', 'https://github.com/torvalds/linux', 'https://github.com/nodejs/node/issues/4521', 'https://kubernetes.io/docs/concepts/', 'https://www.postgresql.org/docs/16/index.html', 'https://en.wikipedia.org/wiki/Alan_Turing', 'https://de.wikipedia.org/wiki/Berlin', 'https://stackoverflow.com/questions/11227809', 'https://www.rust-lang.org/learn', 'https://react.dev/reference/react/useState', 'https://platform.openai.com/docs/api-reference', 'https://docs.anthropic.com/en/api/messages', 'https://cloud.google.com/storage/docs', 'https://aws.amazon.com/s3/pricing/', 'https://www.bbc.co.uk/news', 'https://www.lemonde.fr', 'https://www.gov.uk/vehicle-tax', 'https://www.bundesregierung.de', 'https://pypi.org/project/requests/', 'https://www.npmjs.com/package/express', 'https://learn.microsoft.com/en-us/dotnet/', 'https://www.debian.org/releases/', 'https://example.com/api/v1/users', 'http://localhost:8080/health', 'https://api.github.com/repos/rust-lang/rust/pulls', 'https://www.zalando.de/damen/', 'https://www.amazon.co.jp/', 'https://www.baidu.com', 'https://www.trendyol.com/', 'https://github.com/facebook/react/blob/main/README.md', 'https://www.w3.org/TR/html52/', 'https://tools.ietf.org/html/rfc7231', 'https://status.openai.com', 'https://www.ikea.com/nl/nl/', 'https://www.allegro.pl', 'https://www.corriere.it', 'https://www.elpais.com', 'https://www.publico.pt', 'https://nodejs.org/en/download'];
export function publicUrl(r) {
  if (r.chance(0.3)) return `https://${r.pick(['docs', 'www', 'api', 'blog', 'status', 'help'])}.${r.pick(['acme', 'stripe', 'vercel', 'github', 'gitlab', 'shopify', 'atlassian', 'heroku', 'sentry', 'grafana'])}.${r.pick(['com', 'io', 'dev'])}/${r.pick(['docs', 'pricing', 'changelog', 'guides/getting-started', 'v2/reference', 'blog/2024/release-notes', 'careers'])}`;
  return r.pick(PUBLIC_URLS);
}

// ---------- secrets ----------
const WORDS = ['correct', 'horse', 'battery', 'staple', 'sunset', 'tiger', 'maple', 'river', 'Sommer', 'Blume', 'soleil', 'luna', 'gato', 'kwiat', 'zon', 'deniz', 'dragon', 'falcon', 'winter', 'purple', 'coffee', 'banana', 'rocket', 'galaxy', 'castle', 'forest', 'pepper', 'monkey', 'silver', 'orange'];
export function password(r) {
  switch (r.int(0, 5)) {
    case 0: return r.pick(WORDS) + r.pick(['', '!', '#', '_', '.', '@']) + r.int(1, 9999) + r.pick(['', '!', '?', '$']);
    case 1: return r.chars(ALNUM + '!@#$%^&*-_', r.int(10, 22));
    case 2: return r.pick(WORDS).charAt(0).toUpperCase() + r.pick(WORDS).slice(1) + r.int(10, 99) + r.pick(['!', '#', '%', '&']);
    case 3: return `${r.pick(WORDS)}-${r.pick(WORDS)}-${r.pick(WORDS)}-${r.pick(WORDS)}`;
    case 4: return r.chars(ALNUM, r.int(12, 32));
    default: return r.pick(WORDS) + r.pick(WORDS) + r.int(1980, 2024);
  }
}
const PEM_KINDS = ['RSA PRIVATE KEY', 'PRIVATE KEY', 'OPENSSH PRIVATE KEY', 'EC PRIVATE KEY'];
export function pemBlock(r) {
  const k = r.pick(PEM_KINDS);
  const lines = [];
  for (let i = 0; i < r.int(3, 9); i++) lines.push(r.chars(B64, 64));
  lines.push(r.chars(B64, r.int(8, 60)) + '==');
  return `-----BEGIN ${k}-----\n${lines.join('\n')}\n-----END ${k}-----`;
}
export function apiKey(r) {
  switch (r.int(0, 21)) {
    case 0: return 'sk-proj-' + r.chars(URLSAFE, r.int(48, 120));
    case 1: return 'sk-' + r.chars(ALNUM, 48);
    case 2: return 'sk-ant-api03-' + r.chars(URLSAFE, 93) + 'AA';
    case 3: return 'ghp_' + r.chars(ALNUM, 36);
    case 4: return 'github_pat_11' + r.chars(UP + DIG, 20) + '_' + r.chars(ALNUM, 59);
    case 5: return 'AKIA' + r.chars(UP + '234567', 16);
    case 6: return r.chars(B64, 40);  // cloud secret access key
    case 7: return `xoxb-${r.chars(DIG, 12)}-${r.chars(DIG, 13)}-${r.chars(ALNUM, 24)}`;
    case 8: return 'sk_live_' + r.chars(ALNUM, r.int(24, 99));
    case 9: return 'rk_live_' + r.chars(ALNUM, 24);
    case 10: return 'AIza' + r.chars(URLSAFE, 35);
    case 11: return 'glpat-' + r.chars(URLSAFE, 20);
    case 12: return 'npm_' + r.chars(ALNUM, 36);
    case 13: return `SG.${r.chars(URLSAFE, 22)}.${r.chars(URLSAFE, 43)}`;
    case 14: return `eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJ${r.chars(URLSAFE, r.int(40, 120))}.${r.chars(URLSAFE, 43)}`;
    case 15: return r.chars(HEX, r.pick([32, 40, 64]));
    case 16: return 'hf_' + r.chars(ALNUM, 34);
    case 17: return 'xoxp-' + r.chars(DIG, 11) + '-' + r.chars(DIG, 12) + '-' + r.chars(HEX, 32);
    case 18: return 'dop_v1_' + r.chars(HEX, 64);
    case 19: return 'pk_live_' + r.chars(ALNUM, 24).replace(/^/, '') && 'whsec_' + r.chars(ALNUM, 32);
    case 20: return 'AC' + r.chars(HEX, 32) === '' ? '' : 'SK' + r.chars(HEX, 32);
    default: return r.chars(URLSAFE, r.int(24, 48));
  }
}
export function connectionString(r) {
  const user = r.pick(['admin', 'app', 'postgres', 'root', 'svc_api', 'deploy', 'etl']);
  const host = r.pick(['db.internal', 'localhost', '10.0.3.12', 'prod-db.cluster-abc123.eu-west-1.rds.amazonaws.com', 'mongo0.example.net', 'redis.local']);
  const pw = password(r).replace(/[@/:]/g, 'x');
  switch (r.int(0, 4)) {
    case 0: return `postgres://${user}:${pw}@${host}:5432/${r.pick(['app', 'orders', 'prod'])}`;
    case 1: return `mysql://${user}:${pw}@${host}:3306/${r.pick(['shop', 'crm'])}`;
    case 2: return `mongodb+srv://${user}:${pw}@${r.pick(['cluster0.ab1cd.mongodb.net', 'cluster1.xyz9.mongodb.net'])}/?retryWrites=true&w=majority`;
    case 3: return `redis://:${pw}@${host}:6379/0`;
    default: return `amqp://${user}:${pw}@${host}:5672/`;
  }
}
export function webhookUrl(r) {
  return r.pick([
    () => `https://hooks.slack.com/services/T${r.chars(UP + DIG, 8)}/B${r.chars(UP + DIG, 10)}/${r.chars(ALNUM, 24)}`,
    () => `https://discord.com/api/webhooks/${r.chars(DIG, 18)}/${r.chars(URLSAFE, 68)}`,
    () => `https://outlook.office.com/webhook/${r.chars(HEX, 8)}-${r.chars(HEX, 4)}-${r.chars(HEX, 4)}/IncomingWebhook/${r.chars(HEX, 32)}`,
  ])();
}
export function secret(r) {
  switch (r.int(0, 11)) {
    case 0: case 1: case 2: case 3: return apiKey(r);
    case 4: case 5: return password(r);
    case 6: return r.chars(DIG, r.pick([4, 4, 6, 6, 5, 8]));  // PIN, one-time code
    case 7: return connectionString(r);
    case 8: return webhookUrl(r);
    case 9: return pemBlock(r);
    case 10: return r.pick(['$2b$12$', '$2a$10$', '$argon2id$v=19$m=65536,t=3,p=4$']) + r.chars(B64.replace('+', '.'), 53);
    default: return `${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)} ${r.pick(WORDS)}`;
  }
}

// ---------- look-alikes that stay unlabelled ----------
export const EXAMPLE_KEYS = ['AKIAIOSFODNN7EXAMPLE', 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY', 'your-api-key-here', 'YOUR_API_KEY', '<YOUR_API_KEY>', 'changeme', 'xxx', 'xxxxxxxx', 'sk-...', 'sk-xxxxxxxxxxxxxxxxxxxxxxxx', '${OPENAI_API_KEY}', '$API_KEY', 'process.env.STRIPE_SECRET_KEY', 'os.environ["API_KEY"]', '<token>', '<password>', 'your_password', 'password123-placeholder', '********', 'REDACTED', 'sk_test_4eC39HqLyjWDarjtT1zdp7dc', 'AKIAI44QH8DHBEXAMPLE', 'je7MtGbClwBF/2Zp9Utk/h3yCo8nvbEXAMPLEKEY', 'ghp_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx', 'TODO', 'replace-me', '<insert key>', 'dummy', 'test', 'secret', 'null', '${DB_PASSWORD}', '{{ secrets.API_TOKEN }}', 'example-token', 'sk-your-key'];
export const TEST_CARDS = ['4242 4242 4242 4242', '4242424242424242', '4111 1111 1111 1111', '4111111111111111', '5555 5555 5555 4444', '4000 0566 5566 5556', '378282246310005', '**** **** **** 4242', '************8034', 'XXXX-XXXX-XXXX-1234', '•••• 4821', 'ending in 7731'];
export const TEST_IBANS = ['GB82 WEST 1234 5698 7654 32', 'GB82WEST12345698765432', 'DE89 3704 0044 0532 0130 00', 'DE89370400440532013000', 'FR14 2004 1010 0505 0001 3M02 606', 'NL91ABNA0417164300', 'ES91 2100 0418 4502 0005 1332', 'IT60X0542811101000000123456'];
export const PLACEHOLDER_NAMES = { en: ['John Doe', 'Jane Doe', 'John Smith', 'Joe Bloggs', 'Alice', 'Bob', 'Foo Bar'], de: ['Max Mustermann', 'Erika Mustermann', 'Otto Normalverbraucher'], fr: ['Jean Dupont', 'Marie Dupont'], es: ['Juan Pérez', 'Fulano de Tal', 'Perengano'], it: ['Mario Rossi', 'Tizio Caio'], nl: ['Jan Jansen', 'Piet Pietersen', 'Jan Modaal'], pt: ['Fulano de Tal', 'João da Silva', 'Beltrano'], pl: ['Jan Kowalski', 'Anna Nowak'], ja: ['山田太郎', '山田 太郎', '山田花子'], zh: ['张三', '李四', '王五'], tr: ['Ahmet Yılmaz', 'Ali Veli'] };
export const PUBLIC_FIGURES = {
  all: ['Albert Einstein', 'Marie Curie', 'Alan Turing', 'Ada Lovelace', 'Linus Torvalds', 'Barack Obama', 'Taylor Swift', 'Elon Musk', 'Leonardo da Vinci', 'Isaac Newton', 'Charles Darwin', 'Nelson Mandela', 'Mahatma Gandhi', 'Martin Luther King', 'William Shakespeare', 'Napoleon', 'Julius Caesar', 'Grace Hopper', 'Donald Knuth', 'Tim Berners-Lee', 'Guido van Rossum', 'Bjarne Stroustrup', 'Steve Jobs', 'Bill Gates', 'Frida Kahlo', 'Pablo Picasso', 'Mozart', 'Beethoven', 'Sherlock Holmes', 'Harry Potter', 'Hermione Granger', 'Frodo', 'Darth Vader', 'Cristiano Ronaldo', 'Lionel Messi', 'Queen Elizabeth II', 'Winston Churchill', 'Abraham Lincoln', 'George Washington', 'Sam Altman', 'Jensen Huang', 'Satya Nadella', 'Ken Thompson', 'Dennis Ritchie', 'Margaret Hamilton'],
  en: ['Jane Austen', 'Charles Dickens', 'Virginia Woolf', 'Oprah Winfrey', 'Joe Biden', 'Rishi Sunak', 'Keir Starmer', 'Agatha Christie', 'J. K. Rowling', 'Stephen King', 'Hamlet', 'Mr. Darcy'],
  de: ['Angela Merkel', 'Olaf Scholz', 'Johann Wolfgang von Goethe', 'Friedrich Schiller', 'Immanuel Kant', 'Karl Marx', 'Thomas Mann', 'Bertolt Brecht', 'Konrad Adenauer', 'Albrecht Dürer', 'Franz Kafka', 'Helmut Kohl', 'Faust'],
  fr: ['Emmanuel Macron', 'Victor Hugo', 'Marcel Proust', 'Charles de Gaulle', 'Simone de Beauvoir', 'Jean-Paul Sartre', 'Molière', 'Louis XIV', 'Jeanne d\'Arc', 'Albert Camus', 'Astérix', 'Édith Piaf'],
  es: ['Miguel de Cervantes', 'Pedro Sánchez', 'Gabriel García Márquez', 'Pablo Neruda', 'Salvador Dalí', 'Don Quijote', 'Rafael Nadal', 'Penélope Cruz', 'Federico García Lorca', 'Simón Bolívar'],
  it: ['Dante Alighieri', 'Giorgia Meloni', 'Giuseppe Verdi', 'Galileo Galilei', 'Michelangelo', 'Giuseppe Garibaldi', 'Umberto Eco', 'Sophia Loren', 'Alessandro Manzoni', 'Pinocchio'],
  nl: ['Rembrandt van Rijn', 'Vincent van Gogh', 'Mark Rutte', 'Anne Frank', 'Johan Cruijff', 'Willem-Alexander', 'Erasmus', 'Spinoza', 'Dick Schoof', 'Max Verstappen'],
  pt: ['Fernando Pessoa', 'Luís de Camões', 'Lula da Silva', 'José Saramago', 'Cristiano Ronaldo', 'Pelé', 'Machado de Assis', 'Vasco da Gama', 'Ayrton Senna', 'Marcelo Rebelo de Sousa'],
  pl: ['Fryderyk Chopin', 'Maria Skłodowska-Curie', 'Mikołaj Kopernik', 'Lech Wałęsa', 'Jan Paweł II', 'Adam Mickiewicz', 'Wisława Szymborska', 'Olga Tokarczuk', 'Donald Tusk', 'Robert Lewandowski'],
  ja: ['夏目漱石', '織田信長', '徳川家康', '村上春樹', '宮崎駿', '坂本龍馬', '黒澤明', '大谷翔平', '聖徳太子', '芥川龍之介', '豊臣秀吉', '岸田文雄'],
  zh: ['孔子', '李白', '鲁迅', '毛泽东', '孙中山', '秦始皇', '杜甫', '姚明', '成龙', '屠呦呦', '诸葛亮', '曹操'],
  tr: ['Mustafa Kemal Atatürk', 'Orhan Pamuk', 'Nazım Hikmet', 'Recep Tayyip Erdoğan', 'Yunus Emre', 'Aziz Sancar', 'Sezen Aksu', 'Mimar Sinan', 'Kanuni Sultan Süleyman', 'Tarkan'],
};
export const PRODUCTS = ['Kubernetes', 'PostgreSQL', 'Docker', 'React', 'Next.js', 'Visual Studio Code', 'iPhone 15', 'Pixel 8', 'Windows 11', 'macOS Sonoma', 'Ubuntu 22.04', 'Debian 12', 'ChatGPT', 'Claude', 'Gemini', 'Copilot', 'Slack', 'Jira', 'Confluence', 'Figma', 'Notion', 'Excel', 'SAP', 'Salesforce', 'Stripe', 'Twilio', 'Firebase', 'Terraform', 'Ansible', 'Grafana', 'Prometheus', 'Redis', 'Kafka', 'Spark', 'TensorFlow', 'PyTorch', 'Django', 'Flask', 'Spring Boot', 'Rails', 'Laravel', 'Vue', 'Angular', 'Svelte', 'Tailwind', 'Bootstrap', 'WordPress', 'Shopify', 'Magento', 'Tesla Model 3', 'PlayStation 5', 'Nintendo Switch', 'Kindle', 'Spotify', 'Netflix', 'Zoom', 'Teams', 'WhatsApp', 'Telegram', 'LINE', 'WeChat', 'Alipay', 'Trendyol', 'Zalando', 'Allegro', 'Rakuten', 'Mercado Libre', 'Bol.com', 'Nginx', 'Apache', 'Jenkins', 'GitHub Actions', 'GitLab CI', 'Sentry', 'Datadog', 'Splunk', 'Airflow', 'dbt', 'Snowflake', 'BigQuery', 'Lambda', 'EC2', 'S3'];
export const COMPANIES = ['Google', 'Microsoft', 'Apple', 'Amazon', 'Siemens', 'SAP', 'Bosch', 'Renault', 'Airbus', 'Telefónica', 'Inditex', 'Fiat', 'Ferrari', 'Philips', 'ASML', 'Heineken', 'Petrobras', 'Nubank', 'Orlen', 'CD Projekt', 'Toyota', 'Sony', 'Nintendo', 'Alibaba', 'Tencent', 'Huawei', 'Turkcell', 'Koç Holding', 'Deutsche Bank', 'ING', 'BNP Paribas', 'Santander', 'UniCredit', 'Acme Corp', 'Initech', 'Globex'];
export function companyName(r, f) { return r.chance(0.5) ? safe(() => f.company.name(), 'Acme GmbH') : r.pick(COMPANIES); }
export function city(r, f) { return safe(() => f.location.city(), 'Berlin'); }
export function uuid(r) { return `${r.chars(HEX, 8)}-${r.chars(HEX, 4)}-4${r.chars(HEX, 3)}-${r.pick(['8', '9', 'a', 'b'])}${r.chars(HEX, 3)}-${r.chars(HEX, 12)}`; }
export function gitSha(r, short) { return r.chars(HEX, short ? r.pick([7, 8, 10, 12]) : 40); }
export function sha256(r) { return r.chance(0.5) ? 'sha256:' + r.chars(HEX, 64) : r.chars(HEX, 64); }
export function sri(r) { return `sha384-${r.chars(B64, 64)}`; }
export function ipv4(r) { return r.chance(0.5) ? `${r.pick([10, 192, 172, 34, 52, 8, 1, 203])}.${r.int(0, 255)}.${r.int(0, 255)}.${r.int(1, 254)}` : r.pick(['127.0.0.1', '0.0.0.0', '192.168.1.1', '8.8.8.8', '10.0.0.5', '172.17.0.2']); }
export function ipv6(r) { return `${r.pick(['2001:db8', 'fe80:', '2a01:4f8', '2606:4700'])}::${r.chars(HEX, 4)}:${r.chars(HEX, 4)}`; }
export function isoTs(r) { return `${r.int(2021, 2026)}-${p2(r.int(1, 12))}-${p2(r.int(1, 28))}T${p2(r.int(0, 23))}:${p2(r.int(0, 59))}:${p2(r.int(0, 59))}${r.pick(['Z', '.' + r.chars(DIG, 3) + 'Z', '+01:00', ''])}`; }
export function logTs(r) { return r.pick([isoTs(r), `${r.int(2021, 2026)}-${p2(r.int(1, 12))}-${p2(r.int(1, 28))} ${p2(r.int(0, 23))}:${p2(r.int(0, 59))}:${p2(r.int(0, 59))},${r.chars(DIG, 3)}`, `${r.pick(['Jan', 'Feb', 'Mar', 'Apr', 'Oct', 'Nov'])} ${r.int(1, 28)} ${p2(r.int(0, 23))}:${p2(r.int(0, 59))}:${p2(r.int(0, 59))}`, `[${p2(r.int(1, 28))}/${r.pick(['Jan', 'Mar', 'Jul'])}/${r.int(2022, 2026)}:${p2(r.int(0, 23))}:${p2(r.int(0, 59))}:${p2(r.int(0, 59))} +0000]`]); }
export function unixMs(r) { return String(r.int(1600000000, 1790000000)) + r.chars(DIG, 3); }
export function version(r) { return `${r.pick(['v', '', ''])}${r.int(0, 20)}.${r.int(0, 30)}.${r.int(0, 40)}${r.pick(['', '', '-beta.1', '-rc2'])}`; }
export function orderNo(r) { return r.pick([() => `ORD-${r.chars(DIG, 6)}`, () => `INV-${r.int(2019, 2026)}-${r.chars(DIG, 4)}`, () => `#${r.chars(DIG, r.int(3, 6))}`, () => `${r.pick(['JIRA', 'PROJ', 'OPS', 'BUG', 'SUP'])}-${r.int(1, 9999)}`, () => `${r.pick(['BK', 'TX', 'REF', 'CASE'])}${r.chars(UP + DIG, 8)}`, () => `${r.chars(DIG, 3)}-${r.chars(DIG, 7)}-${r.chars(DIG, 7)}`, () => `pi_${r.chars(ALNUM, 24)}`, () => `ch_${r.chars(ALNUM, 24)}`, () => `in_${r.chars(ALNUM, 24)}`])(); }
export function rowId(r) { return r.pick([`user_id=${r.int(1, 99999)}`, `id: ${r.int(1, 99999)}`, `row ${r.int(1, 5000)}`, `order_id=${r.int(1000, 999999)}`, `pid ${r.int(100, 65000)}`]); }
export function bic(r) { return r.pick(['DEUTDEFF', 'COBADEFFXXX', 'BNPAFRPP', 'INGBNL2A', 'BSCHESMM', 'UNCRITMM', 'PKOPPLPW', 'TGBATRIS', 'ABNANL2A', 'CGDIPTPL']); }
export function routing(r) { return r.pick(['021000021', '026009593', '121000358', '011401533']); }
export function sshFingerprint(r) { return `SHA256:${r.chars(B64, 43)}`; }
export function publicKey(r) { return `ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI${r.chars(B64, 43)} ${r.pick(['deploy@ci', 'laptop', 'build-server'])}`; }
