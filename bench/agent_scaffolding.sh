#!/usr/bin/env bash
# Runs two coding agents (Claude Code and Codex CLI, pinned in bench/agents)
# through the built engine against a local fake upstream, with a prompt that
# holds no personal data, and reports every label that reached the upstream:
# the agents' own scaffolding (system prompts, tool definitions, environment
# blocks, dates, session ids) should get none. Also shows that both agents
# work through the proxy. Run by hand, never in CI:
#   bench/agent_scaffolding.sh [build directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
agents="$root/bench/agents"
if [ ! -x "$agents/node_modules/.bin/claude" ] || [ ! -x "$agents/node_modules/.bin/codex" ]; then
  (cd "$agents" && npm ci --no-audit --no-fund)
fi
cmake --build "$build" -j2 --target corvane >/dev/null

work=$(mktemp -d /tmp/corvane-agents-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export CORVANE_CONFIG_DIR="$work/data" CORVANE_DISABLE_KEYRING=1
mkdir -p "$work/data" "$work/home" "$work/project"

: >"$work/upstream.jsonl"
node "$agents/fake_upstream.mjs" "$work/upstream.jsonl" >"$work/upstream.port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/upstream.port" ] && break; sleep 0.1; done
upstream=$(cat "$work/upstream.port")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/corvane" --console >"$work/engine.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do [ -s "$work/data/control.json" ] && break; sleep 0.2; done
"$build/corvane" profiles add agents --port "$port" --upstream-url "http://127.0.0.1:$upstream" \
  --api-key sk-agents-upstream-key >/dev/null
for _ in $(seq 600); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.2; done

# A small project, as the agents find one: a git repository with one commit.
(cd "$work/project" && git init -q && printf 'print("hello")\n' >main.py && git add main.py &&
  git -c user.name=bench -c user.email=bench@localhost commit -qm "Add the greeting script")

prompt="Read main.py and tell me in one sentence what it prints."
run() {  # name, command...
  local name=$1; shift
  echo "== $name"
  local before; before=$(wc -l <"$work/upstream.jsonl")
  if (cd "$work/project" && HOME="$work/home" timeout 300 "$@" >"$work/$name.out" 2>"$work/$name.err"); then
    echo "   exit 0"
  else
    echo "   exit $? (last lines of its error output follow)"; tail -n 5 "$work/$name.err" | sed 's/^/   | /'
  fi
  echo "   answer as the agent printed it (labels restored):"; sed 's/^/   > /' "$work/$name.out" | head -n 40
  python3 - "$work/upstream.jsonl" "$before" "$name" <<'PY'
import json, re, sys
lines = open(sys.argv[1]).read().splitlines()[int(sys.argv[2]):]
labels = re.compile(r"<<REDACTED_[A-Z_]+_\d+>>")
total = 0
for n, line in enumerate(lines, 1):
    entry = json.loads(line)
    body = entry["body"]
    found = list(labels.finditer(body))
    total += len(found)
    print(f"   request {n}: {entry['method']} {entry['url']}  {len(body)} bytes, {len(found)} labels")
    for m in found[:20]:
        context = body[max(0, m.start() - 60):m.end() + 30].replace("\\n", " ").replace("\n", " ")
        print(f"      {m.group(0)}  ...{context}...")
print(f"   {sys.argv[3]}: {len(lines)} requests reached the upstream, {total} labels in them")
PY
}
run claude env ANTHROPIC_BASE_URL="http://127.0.0.1:$port" ANTHROPIC_API_KEY=sk-ant-agent-side \
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 \
  "$agents/node_modules/.bin/claude" -p "$prompt" --allowedTools Read
run codex env CORVANE_AGENT_KEY=sk-agent-side "$agents/node_modules/.bin/codex" exec --skip-git-repo-check \
  -c model_provider=corvane -c model_providers.corvane.name=corvane \
  -c "model_providers.corvane.base_url=\"http://127.0.0.1:$port/v1\"" \
  -c model_providers.corvane.env_key=CORVANE_AGENT_KEY -c model_providers.corvane.wire_api=responses \
  -m gpt-5-codex "$prompt"
"$build/corvane" stop >/dev/null 2>&1 || true
