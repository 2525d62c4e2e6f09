#!/usr/bin/env python3
"""Sessions of a scripted client against the real `vktrun --dap` (the Debug
Adapter Protocol on its standard input and output): breakpoints in a program
and its included file, stops, frames, scopes, variables of an array and a
pointer, evaluation, setVariable, steps in and out, a pause, the launch's
input, a fault as an exception stop, the exit code; malformed messages get
error responses and the session goes on.  Also checks that the editor
grammar is valid JSON.

    dapcheck.py VKTRUN DIR GRAMMAR
"""
import json
import os
import pty
import select
import subprocess
import sys
import time

VKTRUN, DIR, GRAMMAR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, flush=True)


class Client:
    def __init__(self):
        self.err = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "dapcheck.%d.err" % os.getpid()), "w+")
        self.p = subprocess.Popen([VKTRUN, "--dap"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=self.err, cwd=DIR)
        self.seq = 1
        self.buf = b""
        self.events = []
        self.responses = []
        self.terminal = None  # (pid, master) of what runInTerminal started

    def raw(self, data):
        self.p.stdin.write(data)
        self.p.stdin.flush()

    def send(self, command, arguments=None):
        msg = {"seq": self.seq, "type": "request", "command": command}
        if arguments is not None:
            msg["arguments"] = arguments
        self.seq += 1
        body = json.dumps(msg).encode()
        self.raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        return msg["seq"]

    def read(self, timeout=60):
        deadline = time.time() + timeout
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                header = self.buf[:end].decode()
                assert header.startswith("Content-Length: "), header
                n = int(header.split(":")[1])
                if len(self.buf) >= end + 4 + n:
                    body = self.buf[end + 4:end + 4 + n]
                    self.buf = self.buf[end + 4 + n:]
                    msg = json.loads(body)
                    if msg["type"] == "request":
                        self.run_in_terminal(msg)
                        continue
                    (self.events if msg["type"] == "event" else self.responses).append(msg)
                    return msg
            left = deadline - time.time()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                raise TimeoutError("no message from the adapter")
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                raise EOFError("the adapter closed its output")
            self.buf += chunk

    # The client's side of runInTerminal: the command runs on a new
    # pseudo-terminal, as an editor's terminal panel would run it.
    def run_in_terminal(self, msg):
        a = msg["arguments"]
        check(msg["command"] == "runInTerminal" and a["kind"] == "integrated", "reverse request: %s" % msg)
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(a["cwd"])
            os.execv(a["args"][0], a["args"])
        self.terminal = (pid, master)
        body = json.dumps({"seq": self.seq, "type": "response", "request_seq": msg["seq"], "success": True,
                           "command": "runInTerminal", "body": {"processId": pid}}).encode()
        self.seq += 1
        self.raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def screen(self, want, timeout=30):
        text, deadline = b"", time.time() + timeout
        while want not in text and time.time() < deadline:
            if select.select([self.terminal[1]], [], [], 0.2)[0]:
                try:
                    text += os.read(self.terminal[1], 4096)
                except OSError:
                    break
        return text

    def response(self, seq):
        while True:
            for r in self.responses:
                if r["request_seq"] == seq:
                    self.responses.remove(r)
                    return r
            self.read()

    def request(self, command, arguments=None):
        return self.response(self.send(command, arguments))

    def event(self, name):
        while True:
            for e in self.events:
                if e["event"] == name:
                    self.events.remove(e)
                    return e
            self.read()

    def output(self):
        return "".join(e["body"]["output"] for e in self.events
                       if e["event"] == "output" and e["body"].get("category") == "stdout")

    def finish(self):
        self.p.stdin.close()
        status = self.p.wait(timeout=60)
        self.err.seek(0)
        err = self.err.read()
        check("Sanitizer" not in err and "runtime error" not in err, "sanitizer report: " + err)
        return status


def variables(c, ref):
    r = c.request("variables", {"variablesReference": ref})
    check(r["success"], "variables %d" % ref)
    return {v["name"]: v for v in r["body"]["variables"]}


def scope(c, frame, name):
    r = c.request("scopes", {"frameId": frame})
    refs = {s["name"]: s["variablesReference"] for s in r["body"]["scopes"]}
    check(set(refs) == {"Locals", "Arguments", "Globals"}, "scopes: %s" % refs)
    return variables(c, refs[name]), refs[name]


def top(c):
    r = c.request("stackTrace", {"threadId": 1})
    check(r["success"], "stackTrace")
    return r["body"]["stackFrames"]


def stopped(c, reasons):
    e = c.event("stopped")["body"]
    check(e["reason"] in reasons, "stopped for %s, wanted %s" % (e["reason"], reasons))
    return e


def session_shapes():
    c = Client()
    # Malformed messages first: each gets an error response and the adapter
    # reads on.
    c.raw(b"Content-Length: abc\r\n\r\n{}")
    r = c.read()
    check(r["type"] == "response" and not r["success"] and "Content-Length" in r["message"], "bad length: %s" % r)
    c.raw(b"Content-Length: 7\r\n\r\n{nope!}")
    r = c.read()
    check(r["type"] == "response" and not r["success"] and "JSON" in r["message"], "bad JSON: %s" % r)
    r = c.request("initialize", {"adapterID": "vkt", "linesStartAt1": True})
    caps = r["body"]
    check(r["success"] and caps["supportsConfigurationDoneRequest"] and caps["supportsFunctionBreakpoints"]
          and caps["supportsConditionalBreakpoints"] and not caps["supportsStepBack"], "capabilities %s" % caps)
    r = c.request("launch", {"program": "shapes.vkt", "cwd": DIR})
    check(r["success"], "launch: %s" % r)
    c.event("initialized")
    header = os.path.join(DIR, "shapes.h")
    main = os.path.join(DIR, "shapes.vkt")
    r = c.request("setBreakpoints", {"source": {"path": header}, "breakpoints": [{"line": 4, "condition": "n == 2"}]})
    b = r["body"]["breakpoints"]
    check(b[0]["verified"] and b[0]["line"] == 4, "breakpoint in shapes.h: %s" % b)
    # Line 12 (a declaration) has no code: the breakpoint moves to line 13.
    # A condition that never holds.
    wanted = [{"line": 12}, {"line": 18}, {"line": 19, "condition": "i == 99"}]
    r = c.request("setBreakpoints", {"source": {"path": main}, "breakpoints": [{"line": 900}]})
    check(not r["body"]["breakpoints"][0]["verified"], "a line after the end is refused: %s" % r)
    r = c.request("setBreakpoints", {"source": {"path": main}, "breakpoints": wanted})
    b = r["body"]["breakpoints"]
    check([x["verified"] for x in b] == [True] * 3 and b[0]["line"] == 13 and b[1]["line"] == 18,
          "breakpoints in shapes.vkt: %s" % b)
    r = c.request("setFunctionBreakpoints", {"breakpoints": [{"name": "total"}, {"name": "nothing"}]})
    b = r["body"]["breakpoints"]
    check(b[0]["verified"] and b[0]["source"]["path"] == header and not b[1]["verified"],
          "function breakpoints: %s" % b)
    r = c.request("frobnicate", {})
    check(not r["success"] and "unknown" in r["message"], "unknown request: %s" % r)
    check(c.request("threads")["body"]["threads"][0]["id"] == 1, "threads")
    check(c.request("configurationDone")["success"], "configurationDone")

    stopped(c, ["breakpoint"])
    frames = top(c)
    check(frames[0]["name"] == "main" and frames[0]["line"] == 13 and len(frames) == 1, "stop at line 13: %s" % frames)
    check(c.request("next", {"threadId": 1})["success"], "next")
    stopped(c, ["step"])
    check(top(c)[0]["line"] == 14, "next to line 14")

    check(c.request("continue", {"threadId": 1})["success"], "continue")
    stopped(c, ["breakpoint"])
    frames = top(c)
    check(frames[0]["name"] == "square" and frames[0]["line"] == 4 and frames[0]["source"]["path"] == header,
          "stop in square: %s" % frames[0])
    check(frames[1]["name"] == "main" and frames[1]["line"] == 15 and frames[1]["source"]["path"] == main,
          "main calls square: %s" % frames[1])
    args, _ = scope(c, frames[0]["id"], "Arguments")
    check(args["n"]["value"] == "2" and args["n"]["type"] == "int", "n: %s" % args)
    r = c.request("evaluate", {"expression": "n * 10", "frameId": frames[0]["id"], "context": "watch"})
    check(r["success"] and r["body"]["result"] == "20", "evaluate n * 10: %s" % r)
    locals_, _ = scope(c, frames[1]["id"], "Locals")
    check(locals_["i"]["value"] == "1", "main's i in its frame: %s" % locals_)

    c.request("setBreakpoints", {"source": {"path": header}, "breakpoints": []})
    c.request("continue", {"threadId": 1})
    stopped(c, ["breakpoint"])
    frames = top(c)
    check(frames[0]["name"] == "main" and frames[0]["line"] == 18, "stop at line 18: %s" % frames[0])
    globals_, _ = scope(c, 0, "Globals")
    table = globals_["table"]
    check(table["value"] == "{1, 4, 9, 16}" and table["type"] == "int[4]" and table["variablesReference"] > 0,
          "table: %s" % table)
    elements = variables(c, table["variablesReference"])
    check([elements["[%d]" % k]["value"] for k in range(4)] == ["1", "4", "9", "16"], "table's elements: %s" % elements)
    r = c.request("setVariable", {"variablesReference": table["variablesReference"], "name": "[3]", "value": "4 * 5"})
    check(r["success"] and r["body"]["value"] == "20", "table[3] = 20: %s" % r)
    locals_, _ = scope(c, 0, "Locals")
    p = locals_["p"]
    check(p["type"] == "int *" and p["variablesReference"] > 0, "p: %s" % p)
    check('"dap"' in locals_["name"]["value"], "name: %s" % locals_["name"])
    target = variables(c, p["variablesReference"])
    check(target.get("*p", {}).get("value") == "9", "*p: %s" % target)
    r = c.request("setVariable", {"variablesReference": p["variablesReference"], "name": "*p", "value": "10"})
    check(r["success"] and r["body"]["value"] == "10", "*p = 10: %s" % r)
    r = c.request("evaluate", {"expression": "p[1] + table[2]", "frameId": 0, "context": "repl"})
    check(r["success"] and r["body"]["result"] == "30", "p[1] + table[2]: %s" % r)
    r = c.request("evaluate", {"expression": "nosuch + 1", "frameId": 0, "context": "hover"})
    check(not r["success"] and r["message"], "an unknown name: %s" % r)

    check(c.request("stepIn", {"threadId": 1})["success"], "stepIn")
    stopped(c, ["step", "function breakpoint"])
    frames = top(c)
    check(frames[0]["name"] == "total" and frames[0]["source"]["path"] == header, "in total: %s" % frames[0])
    args, _ = scope(c, 0, "Arguments")
    check(args["n"]["value"] == "2" and args["from"]["variablesReference"] > 0, "total's arguments: %s" % args)
    check(c.request("stepOut", {"threadId": 1})["success"], "stepOut")
    stopped(c, ["step"])
    frames = top(c)
    check(frames[0]["name"] == "main" and frames[0]["line"] == 18 and len(frames) == 1, "back in main: %s" % frames)

    c.request("continue", {"threadId": 1})
    exited = c.event("exited")
    check(exited["body"]["exitCode"] == 3, "exit code: %s" % exited)
    c.event("terminated")
    check(c.output() == "sum 30 of dap\n", "the program's output: %r" % c.output())
    r = c.request("stackTrace", {"threadId": 1})
    check(not r["success"], "no frames after the end")
    check(c.request("disconnect", {})["success"], "disconnect")
    status = c.finish()
    check(status == 3, "vktrun's status %d" % status)


def session_spin():
    c = Client()
    c.request("initialize", {"adapterID": "vkt"})
    r = c.request("launch", {"program": "spin.vkt", "input": "spin.in", "args": ["one"]})
    check(r["success"], "launch spin: %s" % r)
    c.event("initialized")
    c.request("configurationDone")
    # A breakpoint set while the program runs takes hold at once.
    time.sleep(0.3)
    spin = os.path.join(DIR, "spin.vkt")
    r = c.request("setBreakpoints", {"source": {"path": spin}, "breakpoints": [{"line": 20, "condition": "n == 5"}]})
    check(r["success"] and r["body"]["breakpoints"][0]["verified"], "a breakpoint while running: %s" % r)
    stopped(c, ["breakpoint"])
    args, _ = scope(c, 0, "Locals")
    check(args["n"]["value"] == "5", "n at the breakpoint: %s" % args)
    c.request("setBreakpoints", {"source": {"path": spin}, "breakpoints": []})
    c.request("continue", {"threadId": 1})
    time.sleep(0.3)
    check(c.request("pause", {"threadId": 1})["success"], "pause")
    stopped(c, ["pause"])
    check(top(c)[0]["name"] == "main", "paused in main")
    globals_, ref = scope(c, 0, "Globals")
    r = c.request("setVariable", {"variablesReference": ref, "name": "go", "value": "1"})
    check(r["success"] and r["body"]["value"] == "1", "go = 1: %s" % r)
    c.request("continue", {"threadId": 1})
    e = stopped(c, ["exception"])
    check("divi" in e.get("text", ""), "the fault's message: %s" % e)
    check(top(c)[0]["name"] == "ratio", "the fault in ratio")
    c.request("continue", {"threadId": 1})
    exited = c.event("exited")
    check(exited["body"]["exitCode"] != 0, "a fault's status: %s" % exited)
    check(c.output().startswith("from the input\n"), "the input's echo: %r" % c.output())
    c.request("disconnect", {})
    c.finish()


def session_terminate_and_bad_launch():
    c = Client()
    c.request("initialize", {})
    r = c.request("launch", {"program": "shapes.vkt", "stopOnEntry": True})
    check(r["success"], "launch with stopOnEntry")
    c.event("initialized")
    c.request("configurationDone")
    stopped(c, ["entry"])
    check(c.request("terminate", {})["success"], "terminate")
    c.event("terminated")
    check(c.request("disconnect", {})["success"], "disconnect after terminate")
    c.finish()

    # The compiler's messages come as output (UTF-8), and the launch fails.
    c = Client()
    c.request("initialize", {})
    r = c.request("launch", {"program": "broken.vkt"})
    check(not r["success"] and "broken.vkt" in r["message"], "a program that does not build: %s" % r)
    said = "".join(e["body"]["output"] for e in c.events if e["event"] == "output")
    check("broken.vkt 5: " in said, "the compiler's message: %r" % said)
    check("\ufffd" not in said, "the message is UTF-8: %r" % said)
    r = c.request("stackTrace", {"threadId": 1})
    check(not r["success"], "no frames without a program")
    check(c.request("disconnect", {})["success"], "disconnect after a failed build")
    c.finish()

    c = Client()
    c.request("initialize", {})
    r = c.request("launch", {"program": "missing.vkt"})
    check(not r["success"], "a program that is not there: %s" % r)
    check(c.request("disconnect", {})["success"], "disconnect after a failed launch")
    c.finish()


def session_terminal():
    c = Client()
    c.request("initialize", {"adapterID": "vkt", "supportsRunInTerminalRequest": True})
    r = c.request("launch", {"program": "greet.vkt", "console": "integratedTerminal"})
    check(r["success"] and c.terminal is not None, "launch on a terminal: %s" % r)
    c.event("initialized")
    c.request("configurationDone")
    time.sleep(1)  # typed once the program runs (its start flushes the typed-ahead keys)
    os.write(c.terminal[1], b"vkt\r")
    shown = c.screen(b"hello vkt")
    check(b"hello vkt" in shown, "the program on its terminal: %r" % shown)
    check(c.event("exited")["body"]["exitCode"] == 5, "greet's exit code")
    check(c.output() == "", "no output events beside the terminal: %r" % c.output())
    c.request("disconnect", {})
    c.finish()
    pid, master = c.terminal
    os.waitpid(pid, 0)
    os.close(master)


def session_client_gone():
    # A client that goes away while the adapter writes to it: the adapter
    # ends on its own, not by a signal.
    c = Client()
    c.p.stdout.close()
    try:
        c.send("initialize", {})
        c.send("launch", {"program": "shapes.vkt"})
        c.send("configurationDone")
        c.p.stdin.close()
    except BrokenPipeError:
        pass
    code = c.p.wait(timeout=60)
    check(code >= 0, "the adapter ends without a signal when the client has gone: %d" % code)


with open(GRAMMAR) as f:
    grammar = json.load(f)
check(grammar.get("scopeName") == "source.vkt", "the grammar's scope name")
for run in (session_shapes, session_spin, session_terminate_and_bad_launch, session_terminal, session_client_gone):
    try:
        run()
    except (TimeoutError, EOFError, KeyError, IndexError, TypeError, json.JSONDecodeError) as e:
        check(False, "%s: %s %s" % (run.__name__, type(e).__name__, e))
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
