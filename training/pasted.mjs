// Text as people paste it rather than as forms lay it out: SQL with varied
// columns and query results, e-mail threads with quoted replies and
// signatures, clinical and HR shorthand with bare dates, markdown tables and
// receipts. Each kind takes (ctx, doc, positive, fill) like generate.mjs's.
import * as V from './values.mjs';
import { FIELDS } from './carriers.mjs';

const p2 = (n) => String(n).padStart(2, '0');

// A date of a person's life in the short forms notes use: no year, a
// two-digit year, an abbreviated month.
export function shortLifeDate(r, lang) {
  const y = r.int(1935, 2025);
  const m = r.int(1, 12);
  const d = r.int(1, 28);
  const mon = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'][m - 1];
  if (lang === 'ja' || lang === 'zh') return r.pick([`${m}月${d}日`, `${m}/${d}`, `${String(y).slice(2)}/${m}/${d}`]);
  const us = lang === 'en' && r.chance(0.4);
  return r.pick([
    us ? `${m}/${d}` : `${p2(d)}/${p2(m)}`, us ? `${m}/${d}/${String(y).slice(2)}` : `${p2(d)}.${p2(m)}.${String(y).slice(2)}`,
    `${d}-${mon}-${y}`, `${d} ${mon} ${String(y).slice(2)}`, V.lifeDate(r, lang),
  ]);
}

const COLS = {
  en: { name: ['name', 'full_name', 'customer_name', 'patient_name'], first: ['first_name', 'firstname', 'given_name'], last: ['last_name', 'surname', 'family_name'], email: ['email', 'email_address', 'contact_email'], phone: ['phone', 'mobile', 'phone_number', 'tel'], dob: ['dob', 'birth_date', 'date_of_birth'], addr: ['address', 'street_address', 'home_address'], acct: ['iban', 'account_no', 'customer_no', 'member_id'] },
  de: { name: ['name', 'kunde', 'kundenname'], first: ['vorname'], last: ['nachname'], email: ['email', 'e_mail'], phone: ['telefon', 'handy'], dob: ['geburtsdatum', 'geb_datum'], addr: ['anschrift', 'adresse'], acct: ['iban', 'kundennr', 'versichertennr'] },
  fr: { name: ['nom_complet', 'client'], first: ['prenom'], last: ['nom'], email: ['courriel', 'email'], phone: ['telephone', 'portable'], dob: ['date_naissance'], addr: ['adresse'], acct: ['iban', 'num_client'] },
  es: { name: ['nombre_completo', 'cliente'], first: ['nombre'], last: ['apellidos'], email: ['correo'], phone: ['telefono', 'movil'], dob: ['fecha_nacimiento'], addr: ['direccion'], acct: ['iban', 'num_cliente'] },
  it: { name: ['nominativo', 'cliente'], first: ['nome'], last: ['cognome'], email: ['email'], phone: ['telefono', 'cellulare'], dob: ['data_nascita'], addr: ['indirizzo'], acct: ['iban', 'codice_cliente'] },
  nl: { name: ['naam', 'klant'], first: ['voornaam'], last: ['achternaam'], email: ['email'], phone: ['telefoon', 'mobiel'], dob: ['geboortedatum'], addr: ['adres'], acct: ['iban', 'klantnummer'] },
  pt: { name: ['nome_completo', 'cliente'], first: ['nome'], last: ['apelido', 'sobrenome'], email: ['email'], phone: ['telefone', 'telemovel'], dob: ['data_nascimento'], addr: ['morada', 'endereco'], acct: ['iban', 'num_cliente'] },
  pl: { name: ['imie_nazwisko', 'klient'], first: ['imie'], last: ['nazwisko'], email: ['email'], phone: ['telefon'], dob: ['data_urodzenia'], addr: ['adres'], acct: ['nr_konta', 'nr_klienta'] },
  ja: { name: ['氏名', 'name'], first: ['名'], last: ['姓'], email: ['メール', 'email'], phone: ['電話番号', 'tel'], dob: ['生年月日'], addr: ['住所'], acct: ['口座番号', '会員番号'] },
  zh: { name: ['姓名', 'name'], first: ['名'], last: ['姓'], email: ['邮箱', 'email'], phone: ['电话', '手机'], dob: ['出生日期'], addr: ['地址'], acct: ['银行账号', '会员号'] },
  tr: { name: ['ad_soyad', 'musteri'], first: ['ad'], last: ['soyad'], email: ['eposta'], phone: ['telefon', 'cep'], dob: ['dogum_tarihi'], addr: ['adres'], acct: ['iban', 'musteri_no'] },
};
const SLOT_OF = { name: 'P', first: 'F', last: 'L', email: 'E', phone: 'T', dob: 'D', addr: 'A', acct: 'N' };
const NEG_COLS = [['id', 'ID'], ['status', 'ST'], ['created_at', 'TS'], ['total', 'NUM'], ['order_no', 'ORD'], ['city', 'CITY'], ['plan', 'PLAN']];

function value(ctx, slot, doc, fill) {
  const { r } = ctx;
  if (slot === 'ID') doc.add(String(r.int(1, 99999)));
  else if (slot === 'ST') doc.add(r.pick(['active', 'pending', 'closed', 'ok', 'inactive']));
  else if (slot === 'PLAN') doc.add(r.pick(['free', 'pro', 'team', 'basic']));
  else if (slot === 'NUM') doc.add(`${r.int(1, 999)}.${p2(r.int(0, 99))}`);
  else if (slot === 'D' && r.chance(0.3)) doc.add(`${r.int(1940, 2008)}-${p2(r.int(1, 12))}-${p2(r.int(1, 28))}`, 'private_date');
  else fill(ctx, slot, doc);
}

function pickCols(r, lang, positive) {
  const C = COLS[lang];
  const cols = [];
  if (positive) {
    if (r.chance(0.6)) cols.push([r.pick(C.name), 'P']); else { cols.push([r.pick(C.first), 'F']); cols.push([r.pick(C.last), 'L']); }
    for (const k of ['email', 'phone', 'dob', 'addr', 'acct']) if (r.chance(0.4)) cols.push([r.pick(C[k]), SLOT_OF[k]]);
  }
  for (const c of NEG_COLS) if (r.chance(positive ? 0.25 : 0.5)) cols.push(c);
  if (cols.length < 2) cols.push(['id', 'ID'], ['status', 'ST']);
  return cols;
}

// A name in a column of surnames is the surname alone.
function cell(ctx, slot, doc, fill) {
  if (slot === 'L') { doc.add(ctx.f.person.lastName(), 'private_person'); return; }
  value(ctx, slot, doc, fill);
}

export function sqlPaste(ctx, doc, positive, fill) {
  const { r, lang } = ctx;
  const table = r.pick(['customers', 'users', 'patients', 'employees', 'members', 'kunden', 'clientes', 'contacts', 'staff']);
  const cols = pickCols(r, lang, positive);
  const q = (slot) => !['ID', 'NUM'].includes(slot);
  const form = r.int(0, 4);
  if (form === 0) {
    doc.add(`INSERT INTO ${table} (${cols.map((c) => c[0]).join(', ')}) VALUES\n`);
    const n = r.int(1, 4);
    for (let i = 0; i < n; i++) {
      doc.add('  (');
      cols.forEach(([, s], j) => { if (q(s)) doc.add("'"); cell(ctx, s, doc, fill); if (q(s)) doc.add("'"); if (j < cols.length - 1) doc.add(', '); });
      doc.add(i < n - 1 ? '),\n' : ');\n');
    }
  } else if (form === 1) {
    const set = cols.filter((c) => c[1] !== 'ID').slice(0, r.int(1, 3));
    doc.add(`UPDATE ${table} SET `);
    set.forEach(([c, s], j) => { doc.add(`${c} = ${q(s) ? "'" : ''}`); cell(ctx, s, doc, fill); doc.add(`${q(s) ? "'" : ''}${j < set.length - 1 ? ', ' : ''}`); });
    doc.add(` WHERE id = ${r.int(1, 99999)};\n`);
  } else if (form === 2) {
    const [c, s] = r.pick(cols);
    doc.add(`SELECT ${r.pick(['*', cols.map((x) => x[0]).join(', '), 'count(*)'])} FROM ${table}\nWHERE ${c} ${r.pick(['=', 'LIKE', '='])} ${q(s) ? "'" : ''}`);
    cell(ctx, s, doc, fill);
    doc.add(`${q(s) ? "'" : ''}${r.chance(0.4) ? ` AND created_at > '${V.isoTs(r).slice(0, 10)}'` : ''};\n`);
  } else {
    // A query's result as psql or mysql prints it.
    const mysql = form === 4;
    const n = r.int(1, 5);
    const rows = [];
    for (let i = 0; i < n; i++) {
      rows.push(cols.map(([, s]) => { const d = new (doc.constructor)(); cell(ctx, s, d, fill); return d.segs; }));
    }
    const width = cols.map(([c], j) => Math.max(c.length, ...rows.map((row) => row[j].map((x) => x[0]).join('').length)));
    const line = '+' + width.map((w) => '-'.repeat(w + 2)).join('+') + '+\n';
    doc.add(`${mysql ? 'mysql> ' : `${r.pick(['app', 'crm', 'prod'])}=# `}SELECT * FROM ${table} LIMIT ${n};\n`);
    if (mysql) doc.add(line);
    doc.add((mysql ? '| ' : ' ') + cols.map(([c], j) => c.padEnd(width[j])).join(mysql ? ' | ' : ' | ') + (mysql ? ' |\n' : '\n'));
    doc.add(mysql ? line : '-' + width.map((w) => '-'.repeat(w + 1)).join('+-') + '\n');
    for (const row of rows) {
      doc.add(mysql ? '| ' : ' ');
      row.forEach((segs, j) => {
        for (const [t, ty] of segs) doc.add(t, ty);
        const len = segs.map((x) => x[0]).join('').length;
        doc.add(' '.repeat(width[j] - len) + (j < row.length - 1 ? ' | ' : ''));
      });
      doc.add(mysql ? ' |\n' : '\n');
    }
    doc.add(mysql ? line + `${n} rows in set (0.0${r.int(0, 9)} sec)\n` : `(${n} row${n > 1 ? 's' : ''})\n`);
  }
}

// A markdown table of people, as chat answers and notes carry them.
export function markdownTable(ctx, doc, positive, fill) {
  const { r, lang } = ctx;
  const cols = pickCols(r, lang, positive);
  const head = cols.map(([c]) => c.replace(/_/g, ' ').replace(/^./, (x) => x.toUpperCase()));
  doc.add('| ' + head.join(' | ') + ' |\n|' + head.map(() => '---').join('|') + '|\n');
  for (let i = 0; i < r.int(1, 5); i++) {
    doc.add('| ');
    cols.forEach(([, s], j) => { cell(ctx, s, doc, fill); doc.add(j < cols.length - 1 ? ' | ' : ' |\n'); });
  }
}

const THREAD = {
  en: { from: 'From', sent: 'Sent', to: 'To', subj: 'Subject', wrote: (d, who) => [`On ${d}, `, who, ' wrote:'] },
  de: { from: 'Von', sent: 'Gesendet', to: 'An', subj: 'Betreff', wrote: (d, who) => [`Am ${d} schrieb `, who, ':'] },
  fr: { from: 'De', sent: 'Envoyé', to: 'À', subj: 'Objet', wrote: (d, who) => [`Le ${d}, `, who, ' a écrit :'] },
  es: { from: 'De', sent: 'Enviado', to: 'Para', subj: 'Asunto', wrote: (d, who) => [`El ${d}, `, who, ' escribió:'] },
  it: { from: 'Da', sent: 'Inviato', to: 'A', subj: 'Oggetto', wrote: (d, who) => [`Il giorno ${d} `, who, ' ha scritto:'] },
  nl: { from: 'Van', sent: 'Verzonden', to: 'Aan', subj: 'Onderwerp', wrote: (d, who) => [`Op ${d} schreef `, who, ':'] },
  pt: { from: 'De', sent: 'Enviado', to: 'Para', subj: 'Assunto', wrote: (d, who) => [`Em ${d}, `, who, ' escreveu:'] },
  pl: { from: 'Od', sent: 'Wysłano', to: 'Do', subj: 'Temat', wrote: (d, who) => [`W dniu ${d} `, who, ' napisał(a):'] },
  ja: { from: '差出人', sent: '送信日時', to: '宛先', subj: '件名', wrote: (d, who) => [`${d} `, who, ' のメッセージ:'] },
  zh: { from: '发件人', sent: '发送时间', to: '收件人', subj: '主题', wrote: (d, who) => [`在 ${d}，`, who, ' 写道：'] },
  tr: { from: 'Kimden', sent: 'Gönderildi', to: 'Kime', subj: 'Konu', wrote: (d, who) => [`${d} tarihinde `, who, ' şunu yazdı:'] },
};
const SIGN_ROLE = ['Project Manager', 'Senior Engineer', 'Head of Finance', 'Office Manager', 'Account Executive', 'Teamleiterin Vertrieb', 'Responsable RH', 'Ingeniera de datos', 'Sviluppatore', 'Teamlead', 'Gerente', 'Kierownik projektu', '営業部', '市场部经理', 'Muhasebe Müdürü'];

export function emailThread(ctx, doc, positive, fill) {
  const { r, lang } = ctx;
  const T = THREAD[lang];
  const who = (d) => { if (positive) { fill(ctx, 'P', d); if (r.chance(0.7)) { d.add(' <'); fill(ctx, 'E', d); d.add('>'); } } else { fill(ctx, 'CO', d); d.add(' <'); fill(ctx, 'RE', d); d.add('>'); } };
  const body = (quote) => {
    const part = new (doc.constructor)();
    if (positive && r.chance(0.7)) { part.add(r.pick(['Hi ', 'Hello ', 'Dear ', 'Hallo ', 'Bonjour ', 'Hola ', 'Ciao ', 'Hoi ', 'Olá ', 'Cześć ', 'Merhaba ', ''])); fill(ctx, r.chance(0.6) ? 'F' : 'P', part); part.add(',\n\n'); }
    const lines = r.int(1, 3);
    for (let i = 0; i < lines; i++) {
      const sub = new (doc.constructor)();
      ctx.renderChat(sub, positive && r.chance(0.6));
      for (const [t, ty] of sub.segs) part.add(t, ty);
      part.add('\n');
    }
    for (const [t, ty] of part.segs) {
      doc.add(quote ? t.replace(/\n(?!$)/g, '\n> ') : t, ty);
    }
  };
  const signature = () => {
    doc.add(r.pick(['\n-- \n', '\nBest regards,\n', '\nThanks,\n', '\nViele Grüße\n', '\nCordialement,\n', '\nSaludos,\n', '\nGroeten,\n', '\nPozdrawiam\n', '\nSaygılarımla\n', '\n']));
    if (positive) {
      fill(ctx, 'P', doc); doc.add('\n');
      if (r.chance(0.5)) doc.add(r.pick(SIGN_ROLE) + ' | ' + V.companyName(r, ctx.f) + '\n');
      if (r.chance(0.6)) { doc.add(r.pick(['M: ', 'Mobile: ', 'Tel. ', 'T ', 'Direct: ', 'Handy: ', '', 'Tél. : ', 'Cel: '])); fill(ctx, 'T', doc); doc.add('\n'); }
      if (r.chance(0.3)) { fill(ctx, 'A', doc); doc.add('\n'); }
    } else {
      doc.add(`${V.companyName(r, ctx.f)} Support Team\n`);
    }
  };
  // Newest message first, the older ones quoted or forwarded below.
  body(false); signature();
  const depth = r.int(1, 2);
  for (let i = 0; i < depth; i++) {
    const date = r.chance(0.5) ? `${r.pick(['Mon', 'Tue', 'Wed', 'Thu', 'Fri'])}, ${r.int(1, 28)} ${r.pick(['Mar', 'Apr', 'Sep'])} ${r.int(2023, 2026)} at ${p2(r.int(7, 19))}:${p2(r.int(0, 59))}` : V.eventDate(r, lang);
    if (r.chance(0.5)) {
      doc.add('\n');
      const [a, , c] = T.wrote(date, '');
      doc.add(a); who(doc); doc.add(c + '\n> ');
      body(true);
    } else {
      doc.add(`\n${r.pick(['-----Original Message-----', '---------- Forwarded message ---------', '________________________________'])}\n${T.from}: `);
      who(doc); doc.add(`\n${T.sent}: ${date}\n${T.to}: `);
      if (positive && r.chance(0.6)) fill(ctx, 'E', doc); else fill(ctx, 'RE', doc);
      doc.add(`\n${T.subj}: ${r.pick(['Re: ', 'AW: ', 'RE: ', 'TR: ', ''])}${r.pick(['quote', 'Angebot', 'follow-up', 'contrat', 'presupuesto', 'documents', '見積もり', '合同', 'teklif'])}\n\n`);
      body(false);
    }
  }
}

const CLIN = {
  en: { pt: ['Pt', 'Patient', 'Pt.', 'Client'], seen: ['seen', 'reviewed', 'f/u', 'visit'], adm: ['adm', 'admitted', 'Adm'], dc: ['d/c', 'discharged', 'DC'], sex: ['F', 'M'], notes: ['c/o SOB on exertion, no chest pain.', 'Wound healing well, sutures out.', 'BP 142/88, repeat in 2/52.', 'Bloods: Hb 11.2, CRP 8.', 'Lives w/ daughter, independent ADLs.', 'Plan: increase ramipril to 5 mg od.', 'Safety-netted, return if worse.', 'Referred to physio.'], kin: ['NOK', 'daughter', 'son', 'husband', 'wife'] },
  de: { pt: ['Pat.', 'Patientin', 'Patient'], seen: ['Vorstellung', 'Kontrolle', 'WV'], adm: ['Aufn.', 'stat. Aufnahme'], dc: ['Entl.', 'Entlassung'], sex: ['w', 'm'], notes: ['Wunde reizlos.', 'RR 142/88, Kontrolle in 2 Wo.', 'Labor: Hb 11,2, CRP 8.', 'Lebt mit Tochter, selbstständig.', 'Überweisung zur Physiotherapie.'], kin: ['Tochter', 'Sohn', 'Ehemann', 'Ehefrau'] },
  fr: { pt: ['Pte', 'Patiente', 'Patient'], seen: ['vu le', 'revu le', 'consultation'], adm: ['entrée', 'hospit.'], dc: ['sortie'], sex: ['F', 'H'], notes: ['Cicatrice propre.', 'TA 142/88, à recontrôler.', 'Bilan : Hb 11,2.', 'Vit avec sa fille.', 'Adressé en kiné.'], kin: ['fille', 'fils', 'époux', 'épouse'] },
  es: { pt: ['Pac.', 'Paciente'], seen: ['visto', 'control', 'revisión'], adm: ['ingreso'], dc: ['alta'], sex: ['M', 'V'], notes: ['Herida limpia.', 'TA 142/88, repetir.', 'Analítica: Hb 11,2.', 'Vive con su hija.'], kin: ['hija', 'hijo', 'esposo', 'esposa'] },
  it: { pt: ['Pz.', 'Paziente'], seen: ['visita', 'controllo'], adm: ['ricovero'], dc: ['dimissione'], sex: ['F', 'M'], notes: ['Ferita pulita.', 'PA 142/88, ricontrollare.', 'Esami: Hb 11,2.', 'Vive con la figlia.'], kin: ['figlia', 'figlio', 'marito', 'moglie'] },
  nl: { pt: ['Pt.', 'Patiënt', 'Cliënt'], seen: ['gezien', 'controle'], adm: ['opname'], dc: ['ontslag'], sex: ['V', 'M'], notes: ['Wond rustig.', 'RR 142/88, herhalen.', 'Lab: Hb 7,0.', 'Woont met dochter.'], kin: ['dochter', 'zoon', 'echtgenoot'] },
  pt: { pt: ['Doente', 'Paciente', 'Utente'], seen: ['consulta', 'revisão'], adm: ['internamento'], dc: ['alta'], sex: ['F', 'M'], notes: ['Ferida limpa.', 'TA 142/88, repetir.', 'Vive com a filha.'], kin: ['filha', 'filho', 'marido', 'esposa'] },
  pl: { pt: ['Pacjentka', 'Pacjent', 'Pac.'], seen: ['wizyta', 'kontrola'], adm: ['przyjęcie'], dc: ['wypis'], sex: ['K', 'M'], notes: ['Rana czysta.', 'RR 142/88, kontrola.', 'Mieszka z córką.'], kin: ['córka', 'syn', 'mąż', 'żona'] },
  ja: { pt: ['患者', '受診者'], seen: ['再診', '受診'], adm: ['入院'], dc: ['退院'], sex: ['女性', '男性'], notes: ['創部問題なし。', '血圧142/88、2週後再検。', '娘と同居。'], kin: ['娘', '息子', '夫', '妻'] },
  zh: { pt: ['患者', '病人'], seen: ['复诊', '就诊'], adm: ['入院'], dc: ['出院'], sex: ['女', '男'], notes: ['伤口愈合良好。', '血压142/88，两周后复查。', '与女儿同住。'], kin: ['女儿', '儿子', '丈夫', '妻子'] },
  tr: { pt: ['Hasta', 'Hst.'], seen: ['kontrol', 'muayene'], adm: ['yatış'], dc: ['taburcu'], sex: ['K', 'E'], notes: ['Yara temiz.', 'TA 142/88, tekrar ölçülecek.', 'Kızıyla yaşıyor.'], kin: ['kızı', 'oğlu', 'eşi'] },
};

// Clinical and HR shorthand: a name, an age and sex, and bare dates that
// only their neighbours say belong to the person's life.
export function shorthandNote(ctx, doc, positive, fill) {
  const { r, lang } = ctx;
  const C = CLIN[lang];
  const date = (d) => d.add(shortLifeDate(r, lang), 'private_date');
  const cjk = lang === 'ja' || lang === 'zh';
  if (!positive) {
    doc.add(`${r.pick(C.seen)} ${V.eventDate(r, lang)}: `);
    doc.add(r.pick(C.notes) + ' ' + r.pick(C.notes) + '\n');
    doc.add(r.pick(['Ward meeting ', 'MDT ', 'Audit due ', 'Rota published ', 'Review meeting ']) + V.eventDate(r, lang) + '.\n');
    return;
  }
  if (r.chance(0.5)) {
    doc.add(r.pick(C.pt) + ' '); fill(ctx, 'P', doc);
    doc.add(cjk ? `、${r.int(18, 95)}${lang === 'ja' ? '歳' : '岁'}${r.pick(C.sex)}、` : `, ${r.int(18, 95)}${r.pick(C.sex)}, `);
    if (r.chance(0.5)) { doc.add(r.pick(['DOB ', 'born ', 'geb. ', 'née le ', 'nac. ', 'ur. ', 'd.t. ', '生 ', ''])); date(doc); doc.add(cjk ? '、' : ', '); }
    doc.add(`${r.pick(C.seen)} `); date(doc); doc.add(cjk ? '。' : '. ');
    doc.add(r.pick(C.notes) + ' ');
    if (r.chance(0.6)) { doc.add(`${r.pick(C.adm)} `); date(doc); doc.add(`, ${r.pick(C.dc)} `); date(doc); doc.add(cjk ? '。' : '. '); }
    if (r.chance(0.5)) { doc.add(`${r.pick(C.kin)} `); fill(ctx, r.chance(0.5) ? 'F' : 'P', doc); doc.add(cjk ? ' ' : ' '); if (r.chance(0.6)) fill(ctx, 'T', doc); doc.add(cjk ? '。' : '.'); }
    if (r.chance(0.4)) { doc.add(r.pick([' MRN ', ' NHS no. ', ' Vers.-Nr. ', ' No. patient ', ' ']) ); fill(ctx, 'N', doc); }
    doc.add('\n');
  } else {
    // HR shorthand: start, leave and end dates of one employee.
    const lines = [
      () => { fill(ctx, 'P', doc); doc.add(r.pick([' - start ', ' – started ', ' Eintritt ', ' embauche ', ' alta ', ' indiensttreding ', ' 入社 ', ' 入职 ', ' işe giriş '])); date(doc); },
      () => { doc.add(r.pick(['AL ', 'Urlaub ', 'congé ', 'vacaciones ', 'ferie ', 'verlof ', 'urlop ', '休暇 ', '休假 ', 'izin '])); date(doc); doc.add('–'); date(doc); },
      () => { doc.add(r.pick(['Sick ', 'AU ', 'arrêt ', 'baja ', 'malattia ', 'ziek ', 'L4 ', '病欠 ', '病假 ', 'rapor '])); date(doc); doc.add(r.chance(0.5) ? ' (GP note)' : ''); },
      () => { doc.add(r.pick(['Leaver ', 'Austritt ', 'départ ', 'baja voluntaria ', 'uit dienst ', '退職 ', '离职 ', 'ayrılış '])); date(doc); },
      () => { fill(ctx, 'F', doc); doc.add(r.pick([' mat leave from ', ' Elternzeit ab ', ' congé maternité dès le ', ' '])); date(doc); },
    ];
    const n = r.int(2, 4);
    for (let i = 0; i < n; i++) { r.pick(lines)(); doc.add(i < n - 1 ? r.pick(['; ', '\n', '. ']) : '\n'); }
  }
}

// A receipt or invoice addressed to a private person.
export function receipt(ctx, doc, positive, fill) {
  const { r, lang } = ctx;
  const F = FIELDS[lang];
  doc.add(r.pick(['Receipt', 'Invoice', 'Rechnung', 'Facture', 'Factura', 'Fattura', 'Factuur', 'Fatura', 'Faktura VAT', '領収書', '收据']) + ' ' + V.orderNo(r) + '\n');
  const co = V.companyName(r, ctx.f);
  doc.add(`${co}, ${V.city(r, ctx.f)}\n`);
  doc.add(r.pick(['Customer', 'Kunde', 'Client', 'Cliente', 'Klant', 'Klient', 'Müşteri', 'お客様', '客户']) + ': ');
  if (positive) {
    if (r.chance(0.5)) doc.add(r.pick(V.TITLES[lang].length ? V.TITLES[lang] : ['']) + ' ');
    fill(ctx, 'P', doc); doc.add('\n');
    if (r.chance(0.6)) { doc.add(r.pick(['Customer no.: ', 'Kundennr.: ', 'N° client : ', 'Nº cliente: ', 'Klantnummer: ', 'Nr klienta: ', 'Müşteri no: ', '会員番号: ', '会员号: '])); fill(ctx, 'N', doc); doc.add('\n'); }
    if (r.chance(0.7)) { doc.add(r.pick(['Ship to: ', 'Lieferadresse: ', 'Livraison : ', 'Envío: ', '', F[5] + ': '])); fill(ctx, 'A', doc); doc.add('\n'); }
    if (r.chance(0.4)) { doc.add(F[4] + ': '); fill(ctx, 'T', doc); doc.add('\n'); }
  } else {
    doc.add(`${V.companyName(r, ctx.f)}\n`);
  }
  doc.add(`${r.pick(['Date', 'Datum', 'Fecha', 'Data', 'Tarih', '日付', '日期'])}: ${V.eventDate(r, lang)}\n`);
  for (let i = 0; i < r.int(1, 4); i++) doc.add(`${r.int(1, 5)} x ${r.pick(V.PRODUCTS)}  ${r.int(2, 400)},${p2(r.int(0, 99))}\n`);
  doc.add(`${r.pick(['Total', 'Summe', 'Gesamt', 'Totale', 'Totaal', 'Razem', 'Toplam', '合計', '合计'])}: ${r.int(10, 2000)},${p2(r.int(0, 99))} ${r.pick(['EUR', '€', 'PLN', 'TRY', '円', '元', 'USD'])}\n`);
  if (positive && r.chance(0.4)) { doc.add(r.pick(['Paid from ', 'Lastschrift von ', 'Prélevé sur ', 'Cargo en ', 'Card ']));  fill(ctx, 'N', doc); doc.add('\n'); }
  else doc.add(`VAT ${r.pick(['DE', 'FR', 'NL', 'PL'])}${r.chars('0123456789', 9)}\n`);
}
