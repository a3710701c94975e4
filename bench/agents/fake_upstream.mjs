// A fake model provider for coding agents: records every request body it gets
// (one JSON line each) and answers Anthropic messages and OpenAI Responses,
// streamed or not, with a short text that lists the labels it saw, so the
// agent's printed answer shows what the engine restored for each.
//   node fake_upstream.mjs <record.jsonl>   (prints the port it listens on)
import http from 'node:http';
import fs from 'node:fs';

const record = process.argv[2];
const labelPattern = /<<REDACTED_[A-Z_]+_\d+>>/g;

function answerText(body) {
  const labels = [...new Set(body.match(labelPattern) || [])];
  if (labels.length === 0) return 'No labels reached the upstream.';
  return labels.map((l) => `${l.slice(2, -2)} = ${l}`).join('\n');
}

function sse(res, events) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  for (const [name, data] of events) res.write(`event: ${name}\ndata: ${JSON.stringify(data)}\n\n`);
  res.end();
}

function anthropic(req, res, body, text) {
  const message = {
    id: 'msg_fake', type: 'message', role: 'assistant', model: body.model || 'fake',
    content: [{ type: 'text', text }], stop_reason: 'end_turn', stop_sequence: null,
    usage: { input_tokens: 10, output_tokens: 10 },
  };
  if (!body.stream) {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(message));
    return;
  }
  sse(res, [
    ['message_start', { type: 'message_start', message: { ...message, content: [], stop_reason: null } }],
    ['content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }],
    ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } }],
    ['content_block_stop', { type: 'content_block_stop', index: 0 }],
    ['message_delta', { type: 'message_delta', delta: { stop_reason: 'end_turn', stop_sequence: null }, usage: { output_tokens: 10 } }],
    ['message_stop', { type: 'message_stop' }],
  ]);
}

function responses(req, res, body, text) {
  const item = { id: 'msg_fake', type: 'message', status: 'completed', role: 'assistant',
    content: [{ type: 'output_text', text, annotations: [] }] };
  const response = { id: 'resp_fake', object: 'response', created_at: Math.floor(Date.now() / 1000),
    status: 'completed', model: body.model || 'fake', output: [item],
    usage: { input_tokens: 10, output_tokens: 10, total_tokens: 20,
      input_tokens_details: { cached_tokens: 0 }, output_tokens_details: { reasoning_tokens: 0 } } };
  if (!body.stream) {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(response));
    return;
  }
  const started = { ...response, status: 'in_progress', output: [] };
  sse(res, [
    ['response.created', { type: 'response.created', sequence_number: 0, response: started }],
    ['response.output_item.added', { type: 'response.output_item.added', sequence_number: 1, output_index: 0,
      item: { ...item, status: 'in_progress', content: [] } }],
    ['response.content_part.added', { type: 'response.content_part.added', sequence_number: 2, item_id: item.id,
      output_index: 0, content_index: 0, part: { type: 'output_text', text: '', annotations: [] } }],
    ['response.output_text.delta', { type: 'response.output_text.delta', sequence_number: 3, item_id: item.id,
      output_index: 0, content_index: 0, delta: text }],
    ['response.output_text.done', { type: 'response.output_text.done', sequence_number: 4, item_id: item.id,
      output_index: 0, content_index: 0, text }],
    ['response.output_item.done', { type: 'response.output_item.done', sequence_number: 5, output_index: 0, item }],
    ['response.completed', { type: 'response.completed', sequence_number: 6, response }],
  ]);
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const raw = Buffer.concat(chunks).toString('utf8');
    fs.appendFileSync(record, JSON.stringify({ method: req.method, url: req.url, body: raw }) + '\n');
    let body = {};
    try { body = raw ? JSON.parse(raw) : {}; } catch { /* answered as empty */ }
    const text = answerText(raw);
    const path = req.url.split('?')[0];
    if (req.method === 'POST' && path.endsWith('/messages')) return anthropic(req, res, body, text);
    if (req.method === 'POST' && path.endsWith('/responses')) return responses(req, res, body, text);
    if (path.endsWith('/count_tokens')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      return res.end(JSON.stringify({ input_tokens: 10 }));
    }
    if (req.method === 'GET' && path.endsWith('/models')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      return res.end(JSON.stringify({ object: 'list', data: [{ id: 'fake-model', object: 'model' }] }));
    }
    res.writeHead(404, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ error: { message: 'not faked' } }));
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
