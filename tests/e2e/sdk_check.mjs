// Drives the official OpenAI and Anthropic SDKs against a Corvane proxy port
// and checks that every answer carries the withheld text restored.
// Usage: node sdk_check.mjs <proxy base URL> <secret>
import OpenAI from "openai";
import Anthropic from "@anthropic-ai/sdk";

const [baseUrl, secret] = process.argv.slice(2);
const prompt = `Please greet ${secret} politely.`;
const failures = [];

function expectSecret(name, text) {
  if (!text.includes(secret) || text.includes("REDACTED")) {
    failures.push(`${name}: got ${JSON.stringify(text)}`);
  }
}

const openai = new OpenAI({ baseURL: `${baseUrl}/v1`, apiKey: "client-key", maxRetries: 0 });
const chat = await openai.chat.completions.create({
  model: "test-model",
  messages: [{ role: "user", content: prompt }],
});
expectSecret("openai", chat.choices[0].message.content);

const stream = await openai.chat.completions.create({
  model: "test-model",
  messages: [{ role: "user", content: prompt }],
  stream: true,
});
let streamed = "";
for await (const chunk of stream) streamed += chunk.choices[0]?.delta?.content ?? "";
expectSecret("openai stream", streamed);

const anthropic = new Anthropic({ baseURL: baseUrl, apiKey: "client-key", maxRetries: 0 });
const message = await anthropic.messages.create({
  model: "test-model",
  max_tokens: 64,
  messages: [{ role: "user", content: prompt }],
});
expectSecret("anthropic", message.content[0].text);

const messageStream = anthropic.messages.stream({
  model: "test-model",
  max_tokens: 64,
  messages: [{ role: "user", content: prompt }],
});
let anthropicText = "";
messageStream.on("text", (text) => {
  anthropicText += text;
});
const finalMessage = await messageStream.finalMessage();
expectSecret("anthropic stream", anthropicText);
expectSecret("anthropic stream final", finalMessage.content[0].text);

// The Responses stream helper, with the label cut across every kind of delta.
const responseStream = openai.responses.stream({
  model: "test-model",
  input: prompt,
  store: false,
});
const deltas = {};
responseStream.on("event", (event) => {
  if (event.type.endsWith(".delta")) deltas[event.type] = (deltas[event.type] ?? "") + event.delta;
});
const finalResponse = await responseStream.finalResponse();
for (const type of [
  "response.reasoning_summary_text.delta",
  "response.reasoning_text.delta",
  "response.output_text.delta",
  "response.refusal.delta",
  "response.function_call_arguments.delta",
]) {
  expectSecret(`responses stream ${type}`, deltas[type] ?? "");
}
const [reasoning, answer, call] = finalResponse.output;
expectSecret("responses final summary", reasoning.summary[0].text);
expectSecret("responses final reasoning", reasoning.content[0].text);
expectSecret("responses final text", answer.content[0].text);
expectSecret("responses final refusal", answer.content[1].refusal);
expectSecret("responses final arguments", call.arguments);
expectSecret("responses output_text", finalResponse.output_text);

if (failures.length > 0) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log("SDK_CHECK_OK");
