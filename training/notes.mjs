// Running notes about people (case notes, HR notes, diary-like chat) where
// the same person comes back under their full name, first name or surname,
// with a title, and beside the dates, addresses and numbers of their life.
// Slots: {P1} full name, {F1} first name, {L1} title + surname (the title
// stays outside the span), {P2} {F2} a second person; the other slots are
// those of carriers.mjs.
import { eventDate } from './values.mjs';

export const NOTES = {
  en: {
    head: ['Case notes', 'Session notes', 'HR file note', 'Ward round', 'Notes from the call', 'Visit report', 'Incident report', ''],
    pos: ['{P1} came in today with her daughter {F2}.', 'Spoke with {L1} about the results.', '{F1} says the pain started on {D}.',
      '{F1} lives alone at {A} since her husband died.', 'Her son {P2} can be reached on {T}.', 'DOB {D}, admitted {D}.',
      '{L1} asked us to write to {E} instead of the old address.', 'Next of kin: {P2} ({T}).', '{F1} started with us on {D} and reports to {P2}.',
      'Salary goes to {N}.', '{F1} will be on leave until {D}.', '{P2} witnessed the incident and confirmed what {F1} said.',
      'Follow-up with {L1} booked for {D}.', 'Called {F1} back at {T}, no answer.', '{F1}\'s GP is {P2}.', 'Discharged home to {A} on {D}.',
      'Met {P1} and {P2} at the house; {F2} did most of the talking.', 'I told {F1} we would send the forms to {A}.'],
    neg: ['Pain score 4/10, improving.', 'Bloods sent, results expected {ED}.', 'Team meeting moved to {ED}.', 'No further action needed.',
      'Reviewed the policy on remote work.', 'BP 128/84, HR 72, afebrile.', 'Ticket {ORD} closed.', 'Plan: continue current dose and review in 2 weeks.',
      'The clinic in {CITY} is closed on Fridays.', 'Training on {PR} is mandatory for all staff.'],
  },
  de: {
    head: ['Gesprächsnotiz', 'Aktennotiz', 'Visite', 'Verlauf', ''],
    pos: ['{P1} kam heute mit ihrer Tochter {F2}.', 'Mit {L1} über die Befunde gesprochen.', '{F1} gibt an, die Beschwerden begannen am {D}.',
      '{F1} wohnt seit dem Tod ihres Mannes allein in der {A}.', 'Sohn {P2} ist unter {T} erreichbar.', 'Geb. {D}, aufgenommen am {D}.',
      '{L1} bittet um Post an {E}.', 'Angehörige: {P2} ({T}).', '{F1} ist seit dem {D} bei uns und berichtet an {P2}.',
      'Gehalt geht auf {N}.', 'Kontrolltermin mit {L1} am {D}.', 'Entlassung nach Hause ({A}) am {D}.', '{P2} war dabei und bestätigt die Angaben von {F1}.'],
    neg: ['Schmerzen 4/10, rückläufig.', 'Teambesprechung verschoben auf den {ED}.', 'Keine weiteren Maßnahmen.', 'RR 128/84, Puls 72.',
      'Die Praxis in {CITY} ist freitags geschlossen.', 'Ticket {ORD} erledigt.'],
  },
  fr: {
    head: ['Note de suivi', 'Compte rendu', 'Dossier RH', ''],
    pos: ['{P1} est venue aujourd\'hui avec sa fille {F2}.', 'Entretien avec {L1} au sujet des résultats.', '{F1} dit que la douleur a commencé le {D}.',
      '{F1} vit seule au {A}.', 'Son fils {P2} est joignable au {T}.', 'Né le {D}, admis le {D}.', '{L1} demande d\'écrire à {E}.',
      'Personne à prévenir : {P2} ({T}).', '{F1} est chez nous depuis le {D}.', 'Le salaire est versé sur {N}.', 'Rendez-vous avec {L1} le {D}.'],
    neg: ['Douleur 4/10, en amélioration.', 'Réunion d\'équipe reportée au {ED}.', 'Aucune action supplémentaire.', 'TA 128/84.', 'Le bureau de {CITY} ferme le vendredi.'],
  },
  es: {
    head: ['Notas del caso', 'Informe de visita', 'Expediente', ''],
    pos: ['{P1} vino hoy con su hija {F2}.', 'Hablé con {L1} sobre los resultados.', '{F1} dice que el dolor empezó el {D}.',
      '{F1} vive sola en {A}.', 'Su hijo {P2} está en el {T}.', 'Fecha de nacimiento {D}, ingreso el {D}.', '{L1} pide que le escribamos a {E}.',
      'Contacto de emergencia: {P2} ({T}).', '{F1} trabaja con nosotros desde el {D}.', 'La nómina va a {N}.', 'Cita de control con {L1} el {D}.'],
    neg: ['Dolor 4/10, mejorando.', 'La reunión se movió al {ED}.', 'Sin más acciones.', 'TA 128/84.', 'La oficina de {CITY} cierra los viernes.'],
  },
  it: {
    head: ['Note del caso', 'Verbale', 'Scheda', ''],
    pos: ['{P1} è venuta oggi con la figlia {F2}.', 'Parlato con {L1} dei risultati.', '{F1} dice che il dolore è iniziato il {D}.',
      '{F1} vive da sola in {A}.', 'Il figlio {P2} risponde al {T}.', 'Nata il {D}, ricoverata il {D}.', '{L1} chiede di scrivere a {E}.',
      'Contatto: {P2} ({T}).', '{F1} lavora con noi dal {D}.', 'Lo stipendio va su {N}.', 'Controllo con {L1} il {D}.'],
    neg: ['Dolore 4/10, in miglioramento.', 'Riunione spostata al {ED}.', 'Nessuna azione.', 'PA 128/84.', 'L\'ufficio di {CITY} chiude il venerdì.'],
  },
  nl: {
    head: ['Gespreksverslag', 'Dossiernotitie', 'Visite', ''],
    pos: ['{P1} kwam vandaag met haar dochter {F2}.', 'Met {L1} de uitslagen besproken.', '{F1} zegt dat de pijn op {D} begon.',
      '{F1} woont alleen aan de {A}.', 'Zoon {P2} is bereikbaar op {T}.', 'Geboren {D}, opgenomen {D}.', '{L1} vraagt post naar {E} te sturen.',
      'Contactpersoon: {P2} ({T}).', '{F1} is sinds {D} in dienst.', 'Salaris naar {N}.', 'Controle met {L1} op {D}.'],
    neg: ['Pijn 4/10, neemt af.', 'Overleg verplaatst naar {ED}.', 'Geen verdere actie.', 'RR 128/84.', 'Het kantoor in {CITY} is vrijdag dicht.'],
  },
  pt: {
    head: ['Notas do caso', 'Relatório de visita', 'Ficha', ''],
    pos: ['{P1} veio hoje com a filha {F2}.', 'Falei com {L1} sobre os resultados.', '{F1} diz que a dor começou em {D}.',
      '{F1} mora sozinha na {A}.', 'O filho {P2} atende no {T}.', 'Nascida em {D}, internada em {D}.', '{L1} pede para escrever para {E}.',
      'Contato: {P2} ({T}).', '{F1} trabalha conosco desde {D}.', 'O salário vai para {N}.', 'Retorno com {L1} em {D}.'],
    neg: ['Dor 4/10, melhorando.', 'Reunião remarcada para {ED}.', 'Nenhuma ação.', 'PA 128/84.', 'O escritório de {CITY} fecha às sextas.'],
  },
  pl: {
    head: ['Notatka', 'Raport z wizyty', 'Akta', ''],
    pos: ['{P1} przyszła dziś z córką {F2}.', 'Rozmawiałam z {L1} o wynikach.', '{F1} mówi, że ból zaczął się {D}.',
      '{F1} mieszka sama przy {A}.', 'Syn {P2} jest pod numerem {T}.', 'Urodzona {D}, przyjęta {D}.', '{L1} prosi o kontakt na {E}.',
      'Osoba kontaktowa: {P2} ({T}).', '{F1} pracuje u nas od {D}.', 'Pensja na konto {N}.', 'Kontrola u {L1} {D}.'],
    neg: ['Ból 4/10, mniejszy.', 'Spotkanie przełożone na {ED}.', 'Bez dalszych działań.', 'RR 128/84.', 'Biuro w {CITY} jest zamknięte w piątki.'],
  },
  ja: {
    head: ['経過記録', '面談メモ', '人事メモ', ''],
    pos: ['本日{P1}さんが娘の{F2}さんと来院。', '{P1}様と検査結果について話した。', '{F1}さんによると痛みは{D}から。',
      '{P1}さんは{A}に一人暮らし。', '息子の{P2}さんの連絡先は{T}。', '生年月日{D}、入院日{D}。', '連絡は{E}へとのこと。',
      '緊急連絡先：{P2}（{T}）', '{P1}さんは{D}入社、上長は{P2}さん。', '給与振込口座：{N}', '次回{D}に{P1}さんと面談予定。'],
    neg: ['痛みは4/10、改善傾向。', '会議は{ED}に変更。', '特記事項なし。', '血圧128/84。', '{CITY}の事務所は金曜休み。'],
  },
  zh: {
    head: ['病程记录', '面谈记录', '人事备注', ''],
    pos: ['{P1}今天和女儿{F2}一起来的。', '与{P1}谈了检查结果。', '{P1}说疼痛从{D}开始。', '{P1}一个人住在{A}。',
      '儿子{P2}的电话是{T}。', '出生日期{D}，入院日期{D}。', '{P1}让我们把材料发到{E}。', '紧急联系人：{P2}（{T}）',
      '{P1}于{D}入职，向{P2}汇报。', '工资打到{N}。', '{D}复诊，找{P1}。'],
    neg: ['疼痛4/10，好转。', '例会改到{ED}。', '无需进一步处理。', '血压128/84。', '{CITY}办公室周五关门。'],
  },
  tr: {
    head: ['Görüşme notu', 'Vaka notu', 'Personel notu', ''],
    pos: ['{P1} bugün kızı {F2} ile geldi.', '{F1} Hanım ile sonuçları konuştuk.', '{F1} ağrının {D} tarihinde başladığını söylüyor.',
      '{F1} {A} adresinde yalnız yaşıyor.', 'Oğlu {P2} {T} numarasından ulaşılabilir.', 'Doğum tarihi {D}, yatış {D}.', '{F1} yazışmaların {E} adresine gönderilmesini istedi.',
      'Yakını: {P2} ({T}).', '{F1} {D} tarihinden beri bizde çalışıyor.', 'Maaş {N} hesabına yatıyor.', 'Kontrol randevusu {D}.'],
    neg: ['Ağrı 4/10, azalıyor.', 'Toplantı {ED} tarihine alındı.', 'Ek işlem yok.', 'Tansiyon 128/84.', '{CITY} ofisi cuma günleri kapalı.'],
  },
};

// Agents' tool definitions and instructions are plain developer prose:
// capitalised words, ranges, defaults, examples. None of it is labelled.
const TOOL_NAMES = ['run_command', 'read_file', 'write_file', 'search', 'list_directory', 'fetch_url', 'edit', 'glob', 'grep', 'todo_write',
  'ask_user', 'plan', 'notebook_edit', 'spawn_task', 'kill_process', 'apply_diff', 'view_image', 'update_plan', 'web_search', 'get_logs'];
const TOOL_DESCRIPTIONS = [
  'Runs a shell command and returns its output. Output beyond 30000 characters is cut.',
  'Reads a file from the local filesystem. Lines longer than 2000 characters are truncated. Use offset and limit for large files.',
  'Searches file contents with a regular expression. Supports glob filters such as "**/*.ts" and output modes "content", "files_with_matches" or "count".',
  'Replaces an exact string in a file. The edit fails if old_string is not unique; provide more surrounding context.',
  'Fetches a URL and converts the page to markdown. Results may be cached for 15 minutes.',
  'Creates or updates the task list. Each item has content, status (pending, in_progress, completed) and activeForm.',
  'Asks the user a clarifying question with up to 4 options. Use sparingly.',
  'Lists files matching a pattern, sorted by modification time. Hidden files are skipped unless include_hidden is true.',
  'Starts a sub-agent for a self-contained task. The agent returns a single message; it cannot see the conversation.',
  'Shows the CPU and memory use of a process as a small chart. Permissions: read, write, admin.',
  'Streams the last N lines of the service log. Level filters: debug, info, warn, error.',
  'Applies a unified diff to the working tree. Paths are relative to the repository root.',
];
const PARAMS = [['command', 'string', 'The command to execute'], ['timeout', 'number', 'Optional timeout in ms (max 600000)'],
  ['file_path', 'string', 'The absolute path to the file'], ['pattern', 'string', 'The regular expression to search for'],
  ['limit', 'integer', 'Maximum number of results'], ['run_in_background', 'boolean', 'Set to true to run this command in the background'],
  ['description', 'string', 'Clear, concise description of what this command does in 5-10 words'], ['url', 'string', 'The URL to fetch'],
  ['old_string', 'string', 'The text to replace'], ['replace_all', 'boolean', 'Replace all occurrences (default false)'],
  ['status', 'string', 'One of pending, in_progress, completed'], ['prompt', 'string', 'What to extract from the page']];
const INSTRUCTIONS = [
  'You are an interactive CLI tool that helps users with software engineering tasks.',
  'IMPORTANT: Never commit changes unless the user explicitly asks you to.',
  'When you reference code, include the pattern file_path:line_number so the user can navigate to it.',
  'Keep your responses short. Answer in fewer than 4 lines unless the user asks for detail.',
  'Before you run a command that deletes files, explain what it does and why.',
  'Follow the conventions of the existing code: look at neighbouring files, imports and tests first.',
  'Only use emojis if the user explicitly requests it.',
  'If the sandbox blocks a command, ask for approval with a one-sentence justification.',
  'Use the todo list for tasks with 3 or more steps. Mark items completed as soon as they are done.',
  'Do not add comments that merely restate the code. Prefer editing existing files over creating new ones.',
  'The user will primarily request you perform software engineering tasks: solving bugs, adding features, refactoring.',
  'When the user says "Review", report findings ordered by severity, then open questions.',
];

export function agentTools(ctx, doc) {
  const { r } = ctx;
  const tools = [];
  for (let i = 0; i < r.int(1, 4); i++) {
    const props = [];
    for (let j = 0; j < r.int(1, 4); j++) {
      const [n, t, d] = r.pick(PARAMS);
      props.push(`"${n}": {"type": "${t}", "description": "${d}"}`);
    }
    const name = r.pick(TOOL_NAMES);
    const desc = r.pick(TOOL_DESCRIPTIONS).replace(/"/g, '\\"');
    tools.push(r.chance(0.5)
      ? `{"type": "function", "name": "${name}", "description": "${desc}", "parameters": {"type": "object", "properties": {${props.join(', ')}}, "additionalProperties": false}}`
      : `{"name": "${name}", "description": "${desc}", "input_schema": {"type": "object", "properties": {${props.join(', ')}}}}`);
  }
  if (r.chance(0.5)) {
    for (let i = 0; i < r.int(2, 6); i++) doc.add(r.pick(['', '- ', '# ']) + r.pick(INSTRUCTIONS) + '\n');
    doc.add('\n');
  }
  doc.add(r.chance(0.5) ? `"tools": [${tools.join(', ')}]` : tools.join('\n'));
  doc.add('\n');
}

// One person's record spread over sentences, so names recur in new forms.
export function runningNotes(ctx, doc, positive, fill, titles) {
  const { r, f, lang } = ctx;
  const T = NOTES[lang];
  const p1 = { first: f.person.firstName(), last: f.person.lastName() };
  const p2 = { first: f.person.firstName(), last: f.person.lastName() };
  const cjk = lang === 'ja' || lang === 'zh';
  const full = (p) => (cjk ? (lang === 'ja' && r.chance(0.4) ? `${p.last} ${p.first}` : `${p.last}${p.first}`) : `${p.first} ${p.last}`);
  const head = r.pick(T.head);
  if (head) doc.add(head + (r.chance(0.5) ? ` ${r.pick(['-', '–', ':'])} ${eventDate(r, lang)}` : '') + '\n');
  const n = r.int(3, 7);
  const sep = cjk ? '' : r.pick([' ', '\n', '\n- ']);
  if (sep === '\n- ') doc.add('- ');
  for (let i = 0; i < n; i++) {
    const tpl = positive && (i === 0 || r.chance(0.65)) ? r.pick(T.pos) : r.pick(T.neg);
    const parts = tpl.split(/\{([A-Z]+[0-9]?)\}/);
    for (let k = 0; k < parts.length; k++) {
      if (k % 2 === 0) { doc.add(parts[k]); continue; }
      const s = parts[k];
      if (s === 'P1') doc.add(full(p1), 'private_person');
      else if (s === 'P2') doc.add(full(p2), 'private_person');
      else if (s === 'F1') doc.add(cjk ? p1.last : (r.chance(0.8) ? p1.first : full(p1)), 'private_person');
      else if (s === 'F2') doc.add(p2.first, 'private_person');
      else if (s === 'L1') {
        if (titles.length && r.chance(0.7)) { doc.add(r.pick(titles) + ' '); doc.add(p1.last, 'private_person'); } else doc.add(full(p1), 'private_person');
      } else fill(ctx, s, doc);
    }
    if (i < n - 1) doc.add(sep);
  }
  doc.add('\n');
}
