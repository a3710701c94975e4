// Writes the synthetic training corpus as JSON lines on stdout. Each line is
// {"lang", "kind", "segs": [[text, type or null], ...]}: the text is the
// concatenation of the segments, so offsets never need counting here.
// Usage: node generate.mjs --count N --seed S
import fs from 'node:fs';
import path from 'node:path';
import * as V from './values.mjs';
import { POS, NEG, FIELDS, SCAFFOLD, SLOT_TYPE } from './carriers.mjs';
import { PROSE } from './prose.mjs';
import { agentTools, runningNotes } from './notes.mjs';
import { sqlPaste, markdownTable, emailThread, shorthandNote, receipt } from './pasted.mjs';

const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith('--') ? acc.concat([[a.slice(2), all[i + 1]]]) : acc), []));
const COUNT = Number(args.count || 1000);
const SEED = Number(args.seed || 1);
const LANG_WEIGHTS = { en: 30, de: 8, fr: 7, es: 7, it: 6, nl: 6, pt: 6, pl: 6, ja: 8, zh: 8, tr: 8 };

class Doc {
  constructor() { this.segs = []; }
  add(text, type = null) {
    if (!text) return this;
    const last = this.segs[this.segs.length - 1];
    if (!type && last && !last[1]) last[0] += text; else this.segs.push([text, type]);
    return this;
  }
  text() { return this.segs.map((s) => s[0]).join(''); }
}

function makeCtx(r, lang) {
  const f = V.fakerFor(lang, r);
  f.seed(r.int(1, 2 ** 30));
  const person = () => V.personName(r, f, lang);
  return { r, f, lang, person };
}

// Fills one slot of a carrier sentence.
function fill(ctx, slot, doc) {
  const { r, f, lang } = ctx;
  const type = SLOT_TYPE[slot];
  let v;
  switch (slot) {
    case 'P': v = V.personName(r, f, lang, r.chance(0.8) ? 'full' : undefined); break;
    case 'F': v = V.personName(r, f, lang, 'first'); break;
    case 'L': v = V.personName(r, f, lang, r.chance(0.7) ? 'last' : 'full'); break;
    case 'E': v = V.email(r, f, lang); break;
    case 'T': v = V.phone(r, f, lang); break;
    case 'A': v = V.address(r, f, lang); break;
    case 'D': v = V.lifeDate(r, lang); break;
    case 'N': v = V.accountNumber(r, lang); break;
    case 'U': v = V.privateUrl(r, f); break;
    case 'S': v = V.secret(r); break;
    case 'PW': v = V.password(r); break;
    case 'K': v = V.apiKey(r); break;
    case 'PIN': v = r.chars('0123456789', r.pick([3, 4, 4, 6, 6])); break;
    // Now and then an author of faker's book lists, which the detector also keeps.
    case 'PUB': v = r.chance(0.15) ? V.fakerFor('en', r).book.author() : r.chance(0.6) ? r.pick(V.PUBLIC_FIGURES.all) : r.pick(V.PUBLIC_FIGURES[lang]); break;
    case 'PH': v = r.pick(V.PLACEHOLDER_NAMES[lang].concat(V.PLACEHOLDER_NAMES.en)); break;
    case 'CO': v = V.companyName(r, f); break;
    case 'PR': v = r.pick(V.PRODUCTS); break;
    case 'CITY': v = V.city(r, f); break;
    case 'IP': v = r.chance(0.8) ? V.ipv4(r) : V.ipv6(r); break;
    case 'UUID': v = V.uuid(r); break;
    case 'SHA': v = V.gitSha(r, r.chance(0.5)); break;
    case 'TS': v = V.logTs(r); break;
    case 'VER': v = V.version(r); break;
    case 'ORD': v = V.orderNo(r); break;
    case 'XK': v = r.pick(V.EXAMPLE_KEYS); break;
    case 'RE': v = V.roleEmail(r, f); break;
    case 'PURL': v = V.publicUrl(r); break;
    case 'ED': v = V.eventDate(r, lang); break;
    case 'TC': v = r.pick(V.TEST_CARDS); break;
    case 'TI': v = r.pick(V.TEST_IBANS); break;
    case 'SHORT': v = r.pick(V.SHORT_PHONES); break;
    case 'BIC': v = V.bic(r); break;
    case 'YEAR': v = String(r.int(1066, 2010)); break;
    default: v = String(r.int(1, 500));
  }
  doc.add(v, type || null);
}

function render(ctx, template, doc) {
  const parts = template.split(/\{([A-Z]+)\}/);
  for (let i = 0; i < parts.length; i++) {
    if (i % 2 === 0) doc.add(parts[i]); else fill(ctx, parts[i], doc);
  }
}

const nl = (doc) => doc.add('\n');
const FD = (lang, i) => FIELDS[lang][i];

// ---------------- kinds ----------------
function chat(ctx, doc, positive) {
  const { r, lang } = ctx;
  const n = r.int(1, 5);
  let usedPos = false;
  for (let i = 0; i < n; i++) {
    const pos = positive && (!usedPos || r.chance(0.3));
    render(ctx, pos ? r.pick(POS[lang]) : r.pick(NEG[lang].concat(lang === 'en' ? [] : r.chance(0.2) ? NEG.en : [])), doc);
    usedPos = usedPos || pos;
    doc.add(r.pick([' ', ' ', '\n', '\n\n']));
  }
  if (positive && !usedPos) render(ctx, r.pick(POS[lang]), doc);
}

// Sentences put together from a lead-in, one or two mentions and a request.
function prose(ctx, doc, positive) {
  const { r, lang } = ctx;
  const T = PROSE[lang];
  const part = new Doc();
  const n = r.int(1, 3);
  for (let i = 0; i < n; i++) {
    const lead = r.pick(T.lead);
    const m = [];
    const k = r.chance(0.35) ? 2 : 1;
    for (let j = 0; j < k; j++) {
      const pos = positive && (j === 0 || r.chance(0.5));
      if (pos && r.chance(0.4)) m.push(T.expand(r.pick(T.people), r));
      else if (!pos && T.peopleNeg.length && r.chance(0.15)) m.push(T.expand(r.pick(T.peopleNeg), r));
      else m.push(r.pick(pos ? T.pos : T.neg));
    }
    let body = m.join(r.pick(T.join));
    // Capitalise the sentence start unless a value opens it.
    if (!lead && body[0] !== '{') body = body[0].toUpperCase() + body.slice(1);
    render(ctx, lead + body + r.pick(T.ask), part);
    if (i < n - 1) part.add(lang === 'ja' || lang === 'zh' ? '' : r.pick([' ', ' ', '\n']));
  }
  // Some people type everything in lower case.
  const lower = lang !== 'ja' && lang !== 'zh' && r.chance(0.08);
  for (const [text, type] of part.segs) doc.add(lower ? text.toLowerCase() : text, type);
}

function greetingName(ctx, doc) {
  const { r, lang } = ctx;
  const titles = V.TITLES[lang];
  if (titles.length && r.chance(0.3)) { doc.add(r.pick(titles) + ' '); fill(ctx, 'L', doc); } else fill(ctx, r.chance(0.5) ? 'F' : 'P', doc);
  if (V.HONORIFIC_AFTER[lang] && r.chance(0.6)) doc.add((lang === 'tr' ? ' ' : '') + r.pick(V.HONORIFIC_AFTER[lang]));
}

function email(ctx, doc, positive) {
  const { r, lang } = ctx;
  const hello = { en: ['Hi ', 'Dear ', 'Hello '], de: ['Hallo ', 'Liebe ', 'Sehr geehrte '], fr: ['Bonjour ', 'Chère '], es: ['Hola ', 'Estimada '], it: ['Ciao ', 'Gentile '], nl: ['Hoi ', 'Beste '], pt: ['Olá ', 'Cara '], pl: ['Cześć ', 'Szanowna Pani '], ja: [''], zh: [''], tr: ['Merhaba ', 'Sayın '] }[lang];
  if (positive) {
    doc.add('From: '); fill(ctx, 'P', doc); doc.add(' <'); fill(ctx, 'E', doc); doc.add('>\nTo: ');
    if (r.chance(0.5)) fill(ctx, 'E', doc); else fill(ctx, 'RE', doc);
    doc.add(`\nSubject: ${r.pick(['Re: ', 'Fwd: ', ''])}${r.pick(['Invoice', 'Meeting', 'Your order', 'Contract', 'Question', 'Termin', 'Rechnung', 'Rendez-vous', 'Factura', '見積もり', '合同', 'Fatura'])}\nDate: ${V.logTs(r)}\n\n`);
    doc.add(r.pick(hello)); greetingName(ctx, doc); doc.add(r.pick(lang === 'ja' ? [',\n\n', '\n\n', '、\n\n'] : [',\n\n', '\n\n']));
    chat(ctx, doc, r.chance(0.5));
    doc.add('\n\n' + r.pick(['Best,', 'Thanks,', 'Viele Grüße', 'Cordialement,', 'Saludos,', 'Cordiali saluti', 'Groeten,', 'Abraços,', 'Pozdrawiam', 'よろしくお願いします。', '谢谢', 'Saygılarımla']) + '\n');
    fill(ctx, 'P', doc);
    if (r.chance(0.6)) { doc.add('\n'); if (r.chance(0.5)) doc.add(r.pick(['Tel: ', 'Mobile: ', 'T: ', 'Tel. ', '電話: ', '+ '])); fill(ctx, 'T', doc); }
  } else {
    doc.add('From: '); fill(ctx, 'CO', doc); doc.add(' <'); fill(ctx, 'RE', doc); doc.add('>\nSubject: ');
    doc.add(r.pick(['Your weekly digest', 'Release notes', 'Security update', 'Newsletter', 'Ihre Bestellung', 'Votre commande', 'Maintenance window']));
    doc.add('\n\n'); chat(ctx, doc, false);
    doc.add('\n\n'); fill(ctx, 'CO', doc); doc.add(' · '); fill(ctx, 'PURL', doc); doc.add('\nUnsubscribe: '); fill(ctx, 'RE', doc);
  }
}

function jsonRecord(ctx, doc, positive) {
  const { r, lang } = ctx;
  const pretty = r.chance(0.6);
  const ind = pretty ? '\n  ' : ' ';
  const entries = [];
  const key = (en, i) => (r.chance(0.75) ? en : FD(lang, i).toLowerCase().replace(/ /g, '_'));
  entries.push(['id', () => doc.add(String(r.int(1, 99999)))]);
  if (positive) {
    const opts = [
      [key('name', 0), 'P'], [key('first_name', 1), 'F'], [key('last_name', 2), 'L'], [key('email', 3), 'E'], [key('phone', 4), 'T'],
      [key('address', 5), 'A'], [key('date_of_birth', 6), 'D'], ['iban', 'N'], ['customer_id', 'N'], ['card_number', 'N'], [key('password', 8), 'PW'],
      ['api_key', 'K'], ['profile_url', 'U'], ['linkedin', 'U'], ['pin', 'PIN'], ['birthday', 'D'], ['hire_date', 'D'], ['member_no', 'N'], ['mobile', 'T'], ['token', 'K'],
    ];
    for (let i = 0; i < r.int(2, 6); i++) { const o = r.pick(opts); entries.push([o[0], () => fill(ctx, o[1], doc), true]); }
  }
  // The city of a person's record with a street is part of their address.
  const personAddress = entries.some((e) => e[0] === key('address', 5) || e[0] === 'address' || e[0] === FD(lang, 5).toLowerCase().replace(/ /g, '_'));
  const negs = [['created_at', 'TS'], ['updated_at', 'TS'], ['request_id', 'UUID'], ['order', 'ORD'], ['company', 'CO'], ['city', 'CITY'], ['ip', 'IP'], ['version', 'VER'], ['commit', 'SHA'], ['support_email', 'RE'], ['docs', 'PURL'], ['plan', null], ['status', null], ['count', 'NUM'], ['timestamp', 'MS']];
  for (let i = 0; i < r.int(1, 5); i++) {
    const o = r.pick(negs);
    entries.push([o[0], () => (o[1] === 'CITY' && personAddress ? doc.add(V.city(r, ctx.f), 'private_address') : o[1] === 'MS' ? doc.add(V.unixMs(r)) : o[1] ? fill(ctx, o[1], doc) : doc.add(r.pick(['active', 'pending', 'pro', 'free', 'closed']))), o[1] !== 'NUM' && o[1] !== 'MS']);
  }
  doc.add('{');
  entries.forEach(([k, fn, quoted], i) => {
    doc.add(`${ind}"${k}": ${quoted ? '"' : ''}`); fn(); doc.add(quoted ? '"' : '');
    if (i < entries.length - 1) doc.add(',');
  });
  doc.add(pretty ? '\n}' : ' }');
}

// Records about things, not people: books, songs, products, matches, places,
// flights, recipes, repositories. Their string values are capitalised like
// names ("Allianz Arena", "Hoodie Classic", "Dalkey Archive Press"), and
// only the key says what they are. A positive record adds one field about a
// private person ("owner", "assignee", "contact").
function entityRecord(ctx, doc, positive) {
  const { r, f, lang } = ctx;
  const en = V.fakerFor('en', r);
  const v = (fn) => { try { return fn(f); } catch { return fn(en); } };
  const teams = ['Bayern München', 'Borussia Dortmund', 'Real Madrid', 'Sevilla', 'Ajax', 'PSV', 'Benfica', 'Porto', 'Juventus', 'Inter', 'Galatasaray', 'Fenerbahçe', 'Legia Warszawa', 'Olympique Lyonnais', 'Paris Saint-Germain', 'Arsenal', 'Liverpool', 'Celtic', 'Urawa Red Diamonds', 'Shanghai Port', 'Boston Celtics', 'Chicago Bulls', 'New York Yankees'];
  const venues = ['Allianz Arena', 'Signal Iduna Park', 'Santiago Bernabéu', 'Johan Cruijff Arena', 'Estádio da Luz', 'San Siro', 'Anfield', 'Wembley Stadium', 'Parc des Princes', 'Madison Square Garden', 'Tokyo Dome', 'Türk Telekom Stadyumu', 'Stadion Narodowy', 'Royal Albert Hall', 'Olympiastadion'];
  const fonts = ['Inter', 'Roboto', 'Helvetica Neue', 'Fira Code', 'JetBrains Mono', 'Menlo', 'Source Sans Pro', 'Noto Sans JP', 'Georgia', 'Courier New', 'Segoe UI', 'Open Sans', 'Lato', 'Cascadia Code'];
  const themes = ['Solarized Dark', 'One Dark Pro', 'Dracula', 'Monokai', 'Nord', 'Gruvbox', 'Tokyo Night', 'Catppuccin Mocha', 'GitHub Light'];
  const schemas = [
    () => [['title', v((x) => x.book.title())], ['author', r.chance(0.7) ? v((x) => x.book.author()) : r.pick(V.PUBLIC_FIGURES.all)], ['publisher', v((x) => x.book.publisher())], ['year', r.int(1800, 2024)], ['genre', v((x) => x.book.genre())], ['isbn', `978-${r.int(0, 9)}-${r.int(100, 999)}-${r.int(10000, 99999)}-${r.int(0, 9)}`]],
    () => [['song', v((x) => x.music.songName())], ['album', v((x) => x.music.album())], ['artist', v((x) => x.music.artist())], ['genre', v((x) => x.music.genre())], ['duration_s', r.int(120, 420)]],
    () => [['sku', `${r.chars('ABCDEFGHJKLMNPRSTUVWXYZ', 3)}-${r.int(100, 999)}`], ['product_name', v((x) => x.commerce.productName())], ['brand', V.companyName(r, f)], ['department', v((x) => x.commerce.department())], ['color', v((x) => x.color.human())], ['price', Number(v((x) => x.commerce.price()))], ['stock', r.int(0, 400)]],
    () => [['home', r.pick(teams)], ['away', r.pick(teams)], ['score', `${r.int(0, 5)}-${r.int(0, 5)}`], ['venue', r.pick(venues)], ['round', r.int(1, 34)]],
    () => [['country', v((x) => x.location.country())], ['region', v((x) => x.location.state())], ['city', V.city(r, f)], ['population', r.int(2000, 9000000)], ['timezone', v((x) => x.location.timeZone())]],
    () => [['flight', `${r.chars('ABCDEFGHIJKLMNOPQRSTUVWXYZ', 2)}${r.int(10, 9999)}`], ['airline', v((x) => x.airline.airline().name)], ['from', v((x) => x.airline.airport().name)], ['to', v((x) => x.airline.airport().name)], ['aircraft', v((x) => x.airline.airplane().name)], ['gate', `${r.pick(['A', 'B', 'C', 'D'])}${r.int(1, 60)}`]],
    () => [['dish', v((x) => x.food.dish())], ['cuisine', v((x) => x.food.ethnicCategory())], ['serves', r.int(1, 8)], ['ingredients', [v((x) => x.food.ingredient()), v((x) => x.food.ingredient()), v((x) => x.food.spice())]]],
    () => [['editor.fontFamily', `${r.pick(fonts)}, ${r.pick(fonts)}, monospace`], ['editor.fontSize', r.int(11, 18)], ['workbench.colorTheme', r.pick(themes)], ['terminal.integrated.fontFamily', r.pick(fonts)]],
    () => [['vehicle', v((x) => x.vehicle.vehicle())], ['manufacturer', v((x) => x.vehicle.manufacturer())], ['model', v((x) => x.vehicle.model())], ['fuel', v((x) => x.vehicle.fuel())], ['color', v((x) => x.color.human())]],
    () => [['breed', v((x) => x.animal.dog())], ['species', r.pick(['dog', 'cat'])], ['origin', v((x) => x.location.country())], ['size', r.pick(['small', 'medium', 'large'])]],
    () => [['full_name', `${r.pick(['acme', 'octo-org', 'apache', 'rust-lang', 'vercel'])}/${v((x) => x.hacker.noun()).replace(/ /g, '-')}`], ['description', v((x) => x.company.catchPhrase())], ['language', r.pick(['Rust', 'Go', 'TypeScript', 'Python', 'Ruby', 'Kotlin'])], ['stargazers_count', r.int(0, 90000)], ['license', r.pick(['MIT', 'Apache-2.0', 'GPL-3.0'])]],
    () => [['element', v((x) => x.science.chemicalElement().name)], ['symbol', v((x) => x.science.chemicalElement().symbol)], ['unit', v((x) => x.science.unit().name)]],
    () => [['company', V.companyName(r, f)], ['industry', v((x) => x.commerce.department())], ['headquarters', V.city(r, f)], ['founded', r.int(1850, 2022)], ['products', [r.pick(V.PRODUCTS), v((x) => x.commerce.productName())]]],
    () => [['event', `${v((x) => x.company.buzzNoun())} ${r.pick(['Summit', 'Conf', 'Days', 'Meetup', 'Forum'])} ${r.int(2019, 2026)}`], ['venue', r.pick(venues)], ['city', V.city(r, f)], ['date', V.eventDate(r, lang)], ['track', v((x) => x.hacker.adjective())]],
  ];
  const fields = r.pick(schemas)();
  const personKeys = ['owner', 'assignee', 'contact', 'reviewer', 'created_by', 'customer', 'manager', 'booked_by', 'passenger', 'submitted_by'];
  const personAt = positive ? r.int(0, fields.length) : -1;
  const yaml = r.chance(0.25);
  const pretty = !yaml && r.chance(0.6);
  const ind = pretty ? '\n  ' : ' ';
  const value = (x) => {
    if (Array.isArray(x)) {
      doc.add(yaml ? '\n' : '[');
      x.forEach((e, i) => { doc.add(yaml ? `  - ${e}\n` : `${i ? ', ' : ''}"${e}"`); });
      if (!yaml) doc.add(']');
    } else if (typeof x === 'number') doc.add(String(x));
    else doc.add(yaml ? x : `"${x}"`);
  };
  const list = fields.map(([k, x]) => [k, () => value(x)]);
  if (personAt >= 0) {
    const k = r.pick(personKeys);
    list.splice(personAt, 0, [k, () => { if (!yaml) doc.add('"'); fill(ctx, r.chance(0.2) ? 'E' : 'P', doc); if (!yaml) doc.add('"'); }]);
  }
  if (yaml) {
    list.forEach(([k, fn], i) => { doc.add(`${i ? '\n' : ''}${k}: `); fn(); });
    return;
  }
  doc.add('{');
  list.forEach(([k, fn], i) => { doc.add(`${ind}"${k}": `); fn(); if (i < list.length - 1) doc.add(','); });
  doc.add(pretty ? '\n}' : ' }');
}

function envFile(ctx, doc, positive) {
  const { r } = ctx;
  const example = !positive && r.chance(0.5);
  if (r.chance(0.4)) doc.add(example ? '# .env.example\n' : '# .env\n');
  const lines = [
    ['OPENAI_API_KEY', 'K'], ['ANTHROPIC_API_KEY', 'K'], ['STRIPE_SECRET_KEY', 'K'], ['GITHUB_TOKEN', 'K'], ['AWS_SECRET_ACCESS_KEY', 'K'], ['AWS_ACCESS_KEY_ID', 'K'],
    ['DB_PASSWORD', 'PW'], ['SMTP_PASSWORD', 'PW'], ['JWT_SECRET', 'K'], ['DATABASE_URL', 'S'], ['SLACK_WEBHOOK_URL', 'S'], ['ADMIN_EMAIL', 'E'], ['SESSION_SECRET', 'K'], ['REDIS_URL', 'S'],
  ];
  const plain = [['NODE_ENV', 'production'], ['PORT', '3000'], ['LOG_LEVEL', 'debug'], ['DB_HOST', 'localhost'], ['DB_PORT', '5432'], ['APP_URL', 'https://app.acme.io'], ['FEATURE_FLAGS', 'beta,new-ui'], ['TZ', 'Europe/Berlin'], ['SUPPORT_EMAIL', 'support@acme.io'], ['CACHE_TTL', '600']];
  for (let i = 0; i < r.int(3, 9); i++) {
    if (r.chance(0.4)) { const [k, v] = r.pick(plain); doc.add(`${k}=${v}\n`); continue; }
    const [k, slot] = r.pick(lines);
    const q = r.pick(['', '', '"']);
    doc.add(`${k}=${q}`);
    if (!positive) { if (slot === 'E') fill(ctx, 'RE', doc); else fill(ctx, 'XK', doc); } else fill(ctx, slot, doc);
    doc.add(`${q}\n`);
  }
}

function yamlConfig(ctx, doc, positive) {
  const { r } = ctx;
  doc.add(`${r.pick(['app', 'service', 'server'])}:\n  name: ${r.pick(['billing', 'api-gateway', 'worker'])}\n  port: ${r.int(1000, 9999)}\ndatabase:\n  host: `);
  fill(ctx, r.chance(0.5) ? 'IP' : 'CITY', doc);
  doc.add(`\n  user: ${r.pick(['app', 'postgres', 'admin'])}\n  password: `);
  fill(ctx, positive ? 'PW' : 'XK', doc);
  doc.add('\nnotifications:\n  email: ');
  fill(ctx, positive && r.chance(0.6) ? 'E' : 'RE', doc);
  if (positive && r.chance(0.5)) { doc.add('\n  owner: '); fill(ctx, 'P', doc); }
  doc.add('\n  api_token: '); fill(ctx, positive ? 'K' : 'XK', doc);
  doc.add(`\nimage: ${r.pick(['nginx', 'postgres', 'redis'])}:${V.version(r)}\ndigest: ${V.sha256(r)}\n`);
}

function csv(ctx, doc, positive) {
  const { r, lang } = ctx;
  const cols = positive ? r.pick([['P', 'E', 'T'], ['F', 'L', 'E', 'D'], ['P', 'A', 'N'], ['P', 'E', 'CITY', 'ORD'], ['UUID', 'P', 'E', 'TS']]) : r.pick([['ORD', 'TS', 'NUM'], ['UUID', 'CO', 'CITY'], ['SHA', 'VER', 'TS'], ['PR', 'NUM', 'ED']]);
  const names = { P: FD(lang, 0), F: FD(lang, 1), L: FD(lang, 2), E: FD(lang, 3), T: FD(lang, 4), A: FD(lang, 5), D: FD(lang, 6), N: 'account', CITY: FD(lang, 9), ORD: 'order', UUID: 'id', TS: 'created_at', NUM: 'qty', CO: 'company', SHA: 'commit', VER: 'version', PR: 'product', ED: 'date' };
  const sep = r.pick([',', ',', ';', '\t']);
  doc.add(cols.map((c) => names[c]).join(sep) + '\n');
  for (let i = 0; i < r.int(2, 6); i++) {
    cols.forEach((c, j) => {
      const quote = c === 'A' ? '"' : '';
      if (c === 'L') { doc.add(quote); fill(ctx, 'L', doc); } else { doc.add(quote); fill(ctx, c, doc); }
      doc.add(quote + (j < cols.length - 1 ? sep : '\n'));
    });
  }
}

function sql(ctx, doc, positive) {
  const { r } = ctx;
  if (positive) {
    doc.add(`INSERT INTO ${r.pick(['users', 'customers', 'patients', 'employees'])} (name, email, phone, created_at) VALUES\n`);
    for (let i = 0; i < r.int(1, 4); i++) {
      doc.add("  ('"); fill(ctx, 'P', doc); doc.add("', '"); fill(ctx, 'E', doc); doc.add("', '"); fill(ctx, 'T', doc); doc.add(`', '${V.isoTs(r)}')${i ? ',' : ','}\n`);
    }
    doc.add("SELECT * FROM users WHERE email = '"); fill(ctx, 'E', doc); doc.add("';\n");
    if (r.chance(0.4)) { doc.add(`ALTER USER app WITH PASSWORD '`); fill(ctx, 'PW', doc); doc.add("';\n"); }
  } else {
    doc.add(r.pick([
      `SELECT o.id, o.total, c.country FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.created_at > '${V.isoTs(r)}' LIMIT 50;\n`,
      `CREATE TABLE users (\n  id BIGSERIAL PRIMARY KEY,\n  email TEXT NOT NULL UNIQUE,\n  name TEXT,\n  created_at TIMESTAMPTZ DEFAULT now()\n);\n`,
      `UPDATE orders SET status = 'shipped' WHERE id = ${r.int(1, 99999)};\n`,
      `EXPLAIN ANALYZE SELECT count(*) FROM events WHERE type = 'login';\n`,
      `DELETE FROM sessions WHERE expires_at < now() - interval '30 days';\n`,
    ]));
  }
}

function logs(ctx, doc, positive) {
  const { r } = ctx;
  for (let i = 0; i < r.int(3, 10); i++) {
    doc.add(`${V.logTs(r)} ${r.pick(['INFO', 'WARN', 'ERROR', 'DEBUG', 'info', '[error]'])} ${r.pick(['api', 'auth', 'worker', 'http', 'db'])}: `);
    const k = r.int(0, 9);
    if (positive && k < 3) {
      doc.add(r.pick(['login succeeded for ', 'password reset requested by ', 'sending receipt to ', 'user ']));
      fill(ctx, 'E', doc);
      if (r.chance(0.5)) { doc.add(' from '); fill(ctx, 'IP', doc); }
    } else if (positive && k === 3) {
      doc.add('auth header: Bearer '); fill(ctx, 'K', doc);
    } else if (positive && k === 4) {
      doc.add('charge failed for customer '); fill(ctx, 'N', doc); doc.add(' ('); fill(ctx, 'P', doc); doc.add(')');
    } else {
      doc.add(r.pick([
        `GET /api/v1/orders/${r.int(1, 9999)} 200 ${r.int(2, 900)}ms`, `request_id=${V.uuid(r)} status=503 upstream timeout`, `worker ${r.int(1, 16)} started pid=${r.int(100, 60000)}`,
        `connected to ${V.ipv4(r)}:${r.int(1000, 9999)}`, `cache miss key=session:${V.uuid(r)}`, `retrying in ${r.int(1, 30)}s (attempt ${r.int(1, 5)})`, `deployed ${V.gitSha(r, true)} version ${V.version(r)}`,
        `POST /webhooks/stripe 400 invalid signature`, `slow query took ${r.int(1000, 9000)}ms`, `user_id=${r.int(1, 99999)} logged out`, `ts=${V.unixMs(r)} heartbeat ok`,
      ]));
    }
    nl(doc);
  }
}

function code(ctx, doc, positive) {
  const { r } = ctx;
  const k = r.int(0, 5);
  const val = (slot) => (positive ? slot : (slot === 'E' ? 'RE' : slot === 'P' ? 'PH' : 'XK'));
  if (k === 0) {
    doc.add('import requests\n\n');
    doc.add(`API_KEY = "`); fill(ctx, val('K'), doc); doc.add('"\n');
    doc.add(`resp = requests.post("${V.publicUrl(r)}", headers={"Authorization": f"Bearer {API_KEY}"}, json={"email": "`);
    fill(ctx, val('E'), doc); doc.add('"})\nprint(resp.status_code)\n');
  } else if (k === 1) {
    doc.add("const client = new Client({\n  apiKey: '"); fill(ctx, val('K'), doc); doc.add("',\n  timeout: 30000,\n});\n");
    doc.add("await client.users.create({ name: '"); fill(ctx, val('P'), doc); doc.add("', email: '"); fill(ctx, val('E'), doc); doc.add("' });\n");
  } else if (k === 2) {
    doc.add('def test_signup(client):\n    resp = client.post("/signup", data={"name": "'); fill(ctx, val('P'), doc);
    doc.add('", "password": "'); fill(ctx, positive ? 'PW' : 'XK', doc); doc.add('"})\n    assert resp.status_code == 201\n');
  } else if (k === 3) {
    doc.add(r.pick([
      'func main() {\n\tdb, err := sql.Open("postgres", os.Getenv("DATABASE_URL"))\n\tif err != nil {\n\t\tlog.Fatal(err)\n\t}\n\tdefer db.Close()\n}\n',
      'for (let i = 0; i < items.length; i++) {\n  total += items[i].price * items[i].qty;\n}\nconsole.log(`Total: ${total}`);\n',
      'class UserRepository:\n    def __init__(self, session):\n        self.session = session\n\n    def find_by_email(self, email: str):\n        return self.session.query(User).filter_by(email=email).first()\n',
      '#include <stdio.h>\nint main(void) {\n    printf("hello, world\\n");\n    return 0;\n}\n',
      'SELECT name FROM sqlite_master WHERE type=\'table\';\n',
      'fn parse(input: &str) -> Result<Config, Error> {\n    let value: Config = toml::from_str(input)?;\n    Ok(value)\n}\n',
    ]));
  } else if (k === 4) {
    doc.add('Traceback (most recent call last):\n  File "/app/main.py", line ' + r.int(1, 400) + ', in <module>\n    run()\n  File "/usr/lib/python3.11/json/decoder.py", line 355, in raw_decode\n    raise JSONDecodeError("Expecting value", s, err.value) from None\njson.decoder.JSONDecodeError: Expecting value: line 1 column 1 (char 0)\n');
  } else {
    doc.add('# Author: '); fill(ctx, positive ? 'P' : 'CO', doc); doc.add(' <'); fill(ctx, positive ? 'E' : 'RE', doc); doc.add('>\n');
    doc.add(`# Version ${V.version(r)}\nconst DEFAULT_TIMEOUT = ${r.int(1, 60)}_000;\n`);
  }
}

function shell(ctx, doc, positive) {
  const { r } = ctx;
  doc.add(`$ ${r.pick(['export', 'export'])} ${r.pick(['OPENAI_API_KEY', 'GH_TOKEN', 'API_TOKEN'])}=`); fill(ctx, positive ? 'K' : 'XK', doc); nl(doc);
  doc.add(`$ curl -s -H "Authorization: Bearer `); fill(ctx, positive ? 'K' : 'XK', doc); doc.add(`" ${V.publicUrl(r)}\n`);
  if (positive && r.chance(0.5)) { doc.add('$ git config --global user.email "'); fill(ctx, 'E', doc); doc.add('"\n$ git config --global user.name "'); fill(ctx, 'P', doc); doc.add('"\n'); }
  if (positive && r.chance(0.4)) { doc.add('$ psql "'); fill(ctx, 'S', doc); doc.add('"\n'); }
  doc.add(r.pick([`$ ls -la\ntotal ${r.int(8, 99)}\ndrwxr-xr-x  5 user user 4096 Mar  3 10:12 .\n-rw-r--r--  1 user user  812 Mar  3 10:12 package.json\n`, `$ docker ps\nCONTAINER ID   IMAGE          STATUS\n${V.gitSha(r, true)}   redis:7        Up 3 hours\n`, `$ ping -c 1 ${V.ipv4(r)}\n64 bytes from ${V.ipv4(r)}: icmp_seq=1 ttl=57 time=${r.int(1, 90)}.2 ms\n`, `$ npm install\nadded ${r.int(10, 900)} packages in ${r.int(1, 60)}s\n`]));
}

function gitLog(ctx, doc, positive) {
  const { r } = ctx;
  for (let i = 0; i < r.int(1, 3); i++) {
    doc.add(`commit ${V.gitSha(r)}\nAuthor: `);
    if (positive) { fill(ctx, 'P', doc); doc.add(' <'); fill(ctx, 'E', doc); doc.add('>'); } else doc.add(r.pick(['dependabot[bot] <49699333+dependabot[bot]@users.noreply.github.com>', 'github-actions <noreply@github.com>', 'renovate[bot] <bot@renovateapp.com>']));
    doc.add(`\nDate:   ${V.logTs(r)}\n\n    ${r.pick(['Fix race in session cleanup', 'Bump lodash from 4.17.20 to 4.17.21', 'Add retry to uploader', 'Refactor config loader', 'Update README'])}\n\n`);
    if (r.chance(0.5)) doc.add(`    Co-Authored-By: ${r.pick(['Claude <noreply@anthropic.com>', 'Copilot <copilot@github.com>', 'Codex <noreply@openai.com>'])}\n\n`);
  }
}

function httpRequest(ctx, doc, positive) {
  const { r } = ctx;
  doc.add(`${r.pick(['GET', 'POST'])} /v1/${r.pick(['messages', 'users/me', 'charges'])} HTTP/1.1\nHost: ${r.pick(['api.acme.io', 'localhost:8080'])}\nAuthorization: Bearer `);
  fill(ctx, positive ? 'K' : 'XK', doc);
  doc.add(`\nContent-Type: application/json\nX-Request-Id: ${V.uuid(r)}\n`);
  if (positive && r.chance(0.5)) { doc.add('Cookie: session='); fill(ctx, 'K', doc); nl(doc); }
  doc.add(`User-Agent: ${r.pick(['curl/8.4.0', 'python-requests/2.31.0', 'Mozilla/5.0 (X11; Linux x86_64)'])}\n`);
}

function form(ctx, doc, positive) {
  const { r, lang } = ctx;
  const sep = r.pick([': ', ': ', ' = ', '：', '\t']);
  const rows = positive ? [[0, 'P'], [3, 'E'], [4, 'T'], [5, 'A'], [6, 'D'], [7, 'N'], [8, 'PW']] : [[0, 'PH'], [3, 'RE'], [9, 'CITY']];
  if (positive && r.chance(0.4)) {  // separate address fields
    const p = V.addressParts(r, ctx.f, lang);
    doc.add(FD(lang, 11) + sep).add(p.street, 'private_address').add('\n' + FD(lang, 10) + sep).add(p.zip, 'private_address').add('\n' + FD(lang, 9) + sep).add(p.city, 'private_address').add('\n');
  }
  for (const [i, slot] of rows) { if (r.chance(0.75)) { doc.add(FD(lang, i) + sep); fill(ctx, slot, doc); nl(doc); } }
  if (r.chance(0.5)) { doc.add(r.pick(['Order: ', 'Ticket: ', 'Ref: ', 'Case: '])); fill(ctx, 'ORD', doc); nl(doc); }
}

function medicalHr(ctx, doc, positive) {
  const { r, lang } = ctx;
  const heads = { en: ['Patient note', 'HR record', 'Admission summary'], de: ['Patientennotiz', 'Personalakte'], fr: ['Note patient', 'Dossier RH'], es: ['Nota clínica', 'Expediente RRHH'], it: ['Nota clinica', 'Scheda HR'], nl: ['Patiëntnotitie', 'Personeelsdossier'], pt: ['Nota clínica', 'Ficha RH'], pl: ['Notatka lekarska', 'Akta osobowe'], ja: ['診療メモ', '人事記録'], zh: ['病历记录', '人事档案'], tr: ['Hasta notu', 'Personel kaydı'] }[lang];
  doc.add(r.pick(heads) + '\n');
  if (positive) {
    doc.add(FD(lang, 0) + ': '); fill(ctx, 'P', doc); doc.add('\n' + FD(lang, 6) + ': '); fill(ctx, 'D', doc);
    doc.add(r.pick(['\nMRN: ', '\nID: ', '\nInsurance no.: ', '\nEmployee no.: '])); fill(ctx, 'N', doc);
    doc.add(r.pick(['\nAdmitted: ', '\nStart date: ', '\nNext appointment: ', '\nTermination date: '])); fill(ctx, 'D', doc);
    doc.add('\n'); render(ctx, r.pick(POS[lang]), doc);
  } else {
    doc.add(r.pick(['Template: fill in the patient name and date of birth.\n', 'Dosage: 500 mg twice daily for 7 days.\n', 'Policy: annual leave requests must be filed 2 weeks in advance.\n', 'Ward 3B, bed 12. Vitals stable. BP 120/80.\n']));
    render(ctx, r.pick(NEG[lang]), doc);
  }
}

function scaffold(ctx, doc) {
  const { r } = ctx;
  doc.add(r.pick(SCAFFOLD) + '\n\n');
  if (r.chance(0.7)) {
    doc.add(`<env>\nWorking directory: /home/${r.pick(['user', 'dev', 'runner', 'ubuntu'])}/${r.pick(['project', 'src/app', 'work/api'])}\nIs directory a git repo: Yes\nPlatform: linux\nOS Version: Linux 6.1.0-${r.int(10, 30)}-amd64\nToday's date: ${V.isoTs(r).slice(0, 10)}\n</env>\n`);
  }
  if (r.chance(0.5)) doc.add(`{"name": "${r.pick(['Bash', 'Read', 'Edit', 'shell', 'apply_patch', 'WebFetch'])}", "description": "${r.pick(['Executes a given bash command', 'Reads a file from the local filesystem', 'Performs exact string replacements in files'])}", "input_schema": {"type": "object", "properties": {"command": {"type": "string"}}, "required": ["command"]}}\n`);
  if (r.chance(0.5)) doc.add(`{"metadata": {"user_id": "user_${r.chars('0123456789abcdef', 64)}_account__session_${V.uuid(r)}"}, "session_id": "${V.uuid(r)}", "timestamp": ${V.unixMs(r)}}\n`);
  if (r.chance(0.4)) doc.add(`\n🤖 Generated with Claude Code\n\nCo-Authored-By: Claude <noreply@anthropic.com>\n`);
  if (r.chance(0.3)) doc.add(`gitStatus: This is the git status at the start of the conversation.\nCurrent branch: main\nRecent commits:\n${V.gitSha(r, true)} Fix flaky test\n${V.gitSha(r, true)} Add CLI flag\n`);
}


// Exports as people make them: a header in the file's language, names as
// "Surname, First" in quotes, several kinds of value per row.
function csvExport(ctx, doc, positive) {
  const { r, lang, f } = ctx;
  const pos = [['P', 0], ['E', 3], ['T', 4], ['D', 6], ['A', 5], ['N', 7], ['CITY', 9]];
  const neg = [['ORD', -1], ['TS', -1], ['NUM', -1], ['CO', -1], ['ED', -1], ['PR', -1]];
  const cols = [];
  if (positive) { for (const c of pos) if (r.chance(c[0] === 'P' ? 0.95 : 0.45)) cols.push(c); }
  for (const c of neg) if (r.chance(positive ? 0.2 : 0.5)) cols.push(c);
  if (!cols.length) cols.push(['ORD', -1], ['NUM', -1]);
  const label = { ORD: 'ref', TS: 'created', NUM: 'amount', CO: 'company', ED: 'due', PR: 'item' };
  const sep = r.pick([',', ',', ';', '\t', '|']);
  if (r.chance(0.8)) doc.add(cols.map(([c, i]) => (i >= 0 ? FD(lang, i) : label[c])).join(sep) + '\n');
  for (let i = 0; i < r.int(2, 8); i++) {
    cols.forEach(([c], j) => {
      if (c === 'P' && lang !== 'ja' && lang !== 'zh' && r.chance(0.35)) {
        doc.add('"').add(f.person.lastName() + ', ' + f.person.firstName(), 'private_person').add('"');
      } else if (c === 'A' || (c === 'CO' && r.chance(0.3))) { doc.add('"'); fill(ctx, c, doc); doc.add('"'); }
      else if (c === 'NUM') doc.add(`${r.int(1, 9999)}${r.pick(['', '.00', ',50'])}`);
      else fill(ctx, c, doc);
      doc.add(j < cols.length - 1 ? sep : '\n');
    });
  }
}

function invoice(ctx, doc, positive) {
  const { r, lang } = ctx;
  doc.add(r.pick(['INVOICE', 'Rechnung', 'Facture', 'Factura', 'Fattura', 'Factuur', 'Fatura', 'Faktura', '請求書', '发票']) + ' ');
  fill(ctx, 'ORD', doc); doc.add('\n');
  fill(ctx, 'CO', doc); doc.add(' · VAT ' + r.pick(['DE', 'FR', 'NL', 'IT', 'ES']) + r.chars('0123456789', 9) + '\n\n');
  doc.add(r.pick(['Bill to:', 'Rechnung an:', 'Client :', 'Cliente:', 'Klant:', 'Müşteri:', 'Nabywca:', 'ご請求先:', '客户:']) + '\n');
  if (positive) { fill(ctx, 'P', doc); doc.add('\n'); fill(ctx, 'A', doc); doc.add('\n'); if (r.chance(0.5)) { fill(ctx, 'E', doc); doc.add('\n'); } }
  else { fill(ctx, 'CO', doc); doc.add('\n'); fill(ctx, 'CITY', doc); doc.add('\n'); }
  doc.add(`\nDate: ${V.eventDate(r, lang)}\n`);
  for (let i = 0; i < r.int(1, 4); i++) doc.add(`${r.pick(V.PRODUCTS)} x${r.int(1, 9)}  ${r.int(5, 900)}.${r.int(10, 99)} EUR\n`);
  doc.add(`Total: ${r.int(50, 9000)}.00 EUR\n`);
  doc.add(r.pick(['Pay to IBAN ', 'Bankverbindung: ', 'IBAN : ', 'Rekening: ']));
  if (positive && r.chance(0.5)) fill(ctx, 'N', doc); else fill(ctx, 'TI', doc);
  doc.add(' BIC '); fill(ctx, 'BIC', doc); doc.add('\n');
}

function notes(ctx, doc, positive) { runningNotes(ctx, doc, positive, fill, V.TITLES[ctx.lang]); }

// Unlabelled natural text from installed Debian files, with the lines that
// could name people (copyright, authors, addresses) left out.
let DEBIAN = null;
function loadDebian() {
  if (DEBIAN) return DEBIAN;
  DEBIAN = [];
  const roots = ['/usr/lib/python3.11'];
  const files = [];
  for (const root of roots) {
    try { for (const n of fs.readdirSync(root).sort()) if (n.endsWith('.py')) files.push(path.join(root, n)); } catch { /* absent */ }
  }
  try {
    for (const d of fs.readdirSync('/usr/share/doc').sort()) {
      for (const n of ['README', 'README.md', 'README.txt', 'NEWS']) {
        const p = path.join('/usr/share/doc', d, n);
        if (fs.existsSync(p)) files.push(p);
      }
    }
  } catch { /* absent */ }
  const bad = /copyright|author|maintainer|contribut|thanks|written by|credits|@|<[^>]*>|\(c\)|©|signed-off|reported by|patch by|fixed by|changelog|\b(mr|mrs|dr)\.|\bhttps?:\/\/(www\.)?(github|gitlab)\.com\/[a-z]/i;
  for (const p of files) {
    let lines;
    try { lines = fs.readFileSync(p, 'utf8').split('\n'); } catch { continue; }
    lines = lines.filter((l) => !bad.test(l) && l.length < 200);
    for (let i = 0; i + 4 < lines.length; i += 12) DEBIAN.push(lines.slice(i, i + 12).join('\n'));
  }
  return DEBIAN;
}

// Sentences of installed documentation with a person put where it says
// "you", "he", "she" or "the user": names in far more contexts than our
// carriers give, in the prose people actually write. English only.
let DOC_SENTENCES = null;
const SUBJECT = /\b(you|You|he|He|she|She|the user|The user)\b/;
function docSentences() {
  if (DOC_SENTENCES) return DOC_SENTENCES;
  DOC_SENTENCES = [];
  for (const chunk of loadDebian()) {
    for (const raw of chunk.replace(/\s+/g, ' ').split(/(?<=[.!?])\s+/)) {
      const line = raw.trim();
      if (line.length < 30 || line.length > 220 || !SUBJECT.test(line)) continue;
      if (!/^[A-Z]/.test(line) || /[{}<>=#_\\|`]|\(\)|::|\.\w+\(/.test(line)) continue;
      const letters = (line.match(/[A-Za-z ]/g) || []).length;
      if (letters < line.length * 0.85) continue;
      DOC_SENTENCES.push(line);
    }
  }
  return DOC_SENTENCES;
}
function docPeople(ctx, doc, positive) {
  const { r, f } = ctx;
  const sentences = docSentences();
  if (!sentences.length) { chat(ctx, doc, positive); return; }
  const n = r.int(1, 4);
  for (let i = 0; i < n; i++) {
    const line = r.pick(sentences);
    // Any of the sentence's subjects may become a person; one that opens the
    // sentence only now and then, so that a capitalised first word of an
    // instruction ("Read", "Display") is not taken for a name. Every other
    // sentence stays as written, beside its altered form elsewhere.
    const subjects = [...line.matchAll(new RegExp(SUBJECT.source, 'g'))]
      .filter((x) => x.index > 0 || r.chance(0.25));
    const m = subjects.length ? r.pick(subjects) : null;
    if (positive && m && (i === 0 || r.chance(0.5))) {
      doc.add(line.slice(0, m.index));
      const first = f.person.firstName();
      const last = f.person.lastName();
      const form = r.int(0, 9);
      if (form < 4) doc.add(first, 'private_person');
      else if (form < 8) doc.add(`${first} ${last}`, 'private_person');
      else { doc.add(r.pick(V.TITLES.en) + ' '); doc.add(last, 'private_person'); }
      doc.add(line.slice(m.index + m[0].length));
    } else {
      doc.add(line);
    }
    doc.add(r.pick([' ', ' ', '\n']));
  }
}

function debianText(ctx, doc) {
  const chunks = loadDebian();
  if (chunks.length) doc.add(ctx.r.pick(chunks)); else chat(ctx, doc, false);
}

const KINDS = [
  ['chat', chat, 30], ['prose', prose, 30], ['email', email, 6], ['json', jsonRecord, 8], ['entity', entityRecord, 6], ['env', envFile, 5], ['yaml', yamlConfig, 4], ['csv', csv, 4], ['sql', sql, 3], ['logs', logs, 6],
  ['code', code, 7], ['shell', shell, 4], ['git', gitLog, 3], ['http', httpRequest, 3], ['form', form, 6], ['medical_hr', medicalHr, 4], ['scaffold', scaffold, 4], ['debian', debianText, 6],
  ['notes', notes, 12], ['doc_people', docPeople, 10], ['csv_export', csvExport, 4], ['invoice', invoice, 3], ['tools', agentTools, 6],
];
// Pasted text (pasted.mjs) takes the slot filler and, for e-mail bodies, chat.
const pasted = (fn) => (ctx, doc, positive) => fn({ ...ctx, renderChat: (d, pos) => chat(ctx, d, pos) }, doc, positive, fill);
KINDS.push(['sql_paste', pasted(sqlPaste), 4], ['md_table', pasted(markdownTable), 3], ['thread', pasted(emailThread), 6],
  ['shorthand', pasted(shorthandNote), 5], ['receipt', pasted(receipt), 3]);
const NEG_ONLY = new Set(['scaffold', 'debian', 'tools']);

function weighted(r, table, weightOf) {
  const total = table.reduce((s, x) => s + weightOf(x), 0);
  let u = r() * total;
  for (const x of table) { u -= weightOf(x); if (u <= 0) return x; }
  return table[table.length - 1];
}

function example(r) {
  const lang = weighted(r, Object.keys(LANG_WEIGHTS), (l) => LANG_WEIGHTS[l]);
  const ctx = makeCtx(r, lang);
  const doc = new Doc();
  const parts = r.chance(0.6) ? 1 : r.int(2, 3);
  const kinds = [];
  const positiveDoc = r.chance(0.55);
  for (let i = 0; i < parts; i++) {
    const [name, fn] = weighted(r, KINDS, (k) => k[2]);
    const positive = positiveDoc && !NEG_ONLY.has(name) && (i === 0 || r.chance(0.6));
    if (i) doc.add(r.pick(['\n\n', '\n', '\n\n```\n', ' ']));
    fn(ctx, doc, positive);
    kinds.push(name);
  }
  return { lang, kind: kinds.join('+'), segs: doc.segs };
}

const r = V.rng(SEED);
// Names in e-mail addresses of texts in other languages come from the English
// faker, which no text of its own may have seeded yet.
V.seedSharedFaker(SEED);
const out = [];
for (let i = 0; i < COUNT; i++) {
  out.push(JSON.stringify(example(r)));
  if (out.length >= 2000) { process.stdout.write(out.join('\n') + '\n'); out.length = 0; }
}
if (out.length) process.stdout.write(out.join('\n') + '\n');
