#!/usr/bin/env python3
"""The rooms of src/ and their arrows, as README's Development draws them, and
the run's state kept in the run's objects.

Each room may include only the rooms below it in ROOMS (and itself); every
folder of src/ is a room of the list; and the text room ends nothing: it
includes neither the run's ends (platform/fail.h) nor a reader that ends the
run (input/read_fail.h).

No source holds run data in a mutable variable at namespace scope, a
function-static or a thread_local one, or a static data member: the run's
state is in the objects a run owns and hands down (driver/run.h's Run, the
work structs of the analyses). What stays process-wide (the platform room's
registries, and main's one Run) is listed in PROCESS_WIDE, each with the
reason; a const or constexpr variable holds no state and is never reported.
The scan reads the sources without their comments, strings and preprocessor
lines and follows the braces: it knows namespaces, classes, function bodies
and initialisers, which is enough for this code base (a declaration it
cannot tell from a function is taken as a function, and a variable declared
in the statement of a class definition, struct {...} x;, is not seen). A
self-test of the scan on small sources runs first.

Exits 1 with one line for each include that breaks a rule and each variable
that holds state outside the list.

    rooms.py SRC_FOLDER
"""
import pathlib
import re
import sys

# From the bottom up: a room uses only the rooms before it.
ROOMS = ["platform", "record", "text", "input", "tables", "staging", "classical",
         "robust", "intervals", "report", "summary", "cli", "driver"]
# What the text room may not include: the ends of the run.
ENDS = {"platform/fail.h", "input/read_fail.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"(\w+)/([\w.]+)"')

# The state that is the process's, not a run's: (file under src/, name) ->
# why. All of it in the platform room, which is the process's face to the
# system, but the run's own object, which main owns.
PROCESS_WIDE = {
    ("driver/main.cpp", "run_data"):
        "the run's own object (Run), which main alone names and hands down by reference; in static "
        "storage for its size (about 80 MB), whose untouched pages cost nothing on every system "
        "(calloc would write them all in the WebAssembly build)",
    ("platform/registry.cpp", "open_ins"):
        "every file the process has open: any end of a run (end_run, which has no run in hand) "
        "flushes and closes them, and no file is opened for writing twice",
    ("platform/registry.cpp", "open_outs"): "as open_ins",
    ("platform/paths.cpp", "in_use"):
        "which run's files (RunFiles, owned by the run) the file layer follows: the opens deep in "
        "the analysis do not carry the run; one run at a time, on the main thread",
    ("platform/worker.cpp", "listed_lock"): "guards listed",
    ("platform/worker.cpp", "listed"):
        "the worker pools of the process, whose tasks the end of a run (end_run) waits for "
        "before the files are closed: the end comes from deep inside the run",
    ("platform/worker.cpp", "this_worker"):
        "which worker of its pool a thread is (a thread's own, set once when it starts), so "
        "that a task finds its own stores",
    ("platform/memory_tree.cpp", "switched_on"):
        "the files in memory that stand in for the disk for the whole process (fuzzing, tests), "
        "switched between runs",
    ("platform/ends_wasi.cpp", "end_hook"):
        "where a run ends in a build without exceptions: the end comes from deep inside the run, "
        "which does not carry it; one run a process there",
    ("platform/ends_wasi.cpp", "end_hook_context"): "as end_hook",
    ("platform/fpenv_wasi.cpp", "flags"):
        "the floating-point flags of a build whose processor keeps none: the process's, as the "
        "hardware's are a thread's, and the module has one thread",
    ("platform/fpenv_raise.cpp", "zero_f"):
        "volatile operands that make the operations raising a flag really run; never written",
    ("platform/fpenv_raise.cpp", "one_f"): "as zero_f",
    ("platform/fpenv_raise.cpp", "big_f"): "as zero_f",
    ("platform/fpenv_raise.cpp", "small_f"): "as zero_f",
    ("platform/fpenv_raise.cpp", "sink_f"):
        "where those operations store their results, one a thread; never read",
}

def strip(text):
    """The source without its comments and preprocessor lines, every string
    and character literal emptied, the line breaks kept (for line numbers)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j) or " ")
            i = j
        elif text.startswith('R"', i):
            delimiter = re.match(r'R"([^(]*)\(', text[i:]).group(1)
            j = text.find(")" + delimiter + '"', i)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j + len(delimiter) + 2
        elif c == "'" and i > 0 and text[i - 1].isalnum():
            out.append(c)  # a digit separator: 1'000
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        elif c == "#" and text[:i].rsplit("\n", 1)[-1].strip() == "":
            # A preprocessor line, with its continuations.
            j = text.find("\n", i)
            while j > 0 and text[j - 1] == "\\":
                out.append("\n")
                j = text.find("\n", j + 1)
            i = n if j < 0 else j
        else:
            out.append(c)
            i += 1
    return "".join(out)


WORD = re.compile(r"[A-Za-z_]\w*")
# What a statement at namespace scope may begin with that declares no variable.
NO_VARIABLE = {"using", "typedef", "template", "friend", "static_assert", "namespace", "extern",
               "class", "struct", "union", "enum"}


def declarator(statement):
    """The statement up to its initialiser, array bounds or parameters."""
    cut = len(statement)
    for mark in "=[{(":
        k = statement.find(mark)
        if k >= 0:
            cut = min(cut, k)
    return statement[:cut]


def declared_name(statement):
    words = WORD.findall(declarator(statement))
    return words[-1] if words else "?"


def is_const(statement):
    """Whether the variable declared is const: constexpr, or const after the
    last * or & (a const char* may still be pointed elsewhere)."""
    head = declarator(statement)
    if "constexpr" in WORD.findall(head):
        return True
    star = max(head.rfind("*"), head.rfind("&"))
    return "const" in WORD.findall(head[star + 1:])


def scope_of(head, scope):
    """What the brace after `head` opens, inside `scope`: a namespace, a
    class, a function body (or any block inside one) or an initialiser."""
    if scope == "function":
        return "function"
    if scope == "initialiser":
        return "initialiser"
    if re.search(r"\bnamespace\b[\w\s:]*$", head) or re.search(r'\bextern\s*""\s*$', head):
        return "namespace"
    if "=" in re.sub(r"operator\s*\S+", "", head):
        return "initialiser"
    if re.search(r"\b(class|struct|union|enum)\b", head) and "(" not in head:
        return "class"
    if head.strip() == "" or ")" in head:
        return "function"
    return "initialiser"


def scan(text):
    """(line, kind, name, statement) of each variable that holds state."""
    s = strip(text)
    finds = []

    def report(kind, start, statement):
        line = s.count("\n", 0, start + len(statement) - len(statement.lstrip())) + 1
        flat = " ".join(statement.split())
        finds.append((line, kind, declared_name(flat), flat))

    scopes = ["namespace"]
    starts = []  # where the statement around each open brace began
    start = 0    # where the current statement began
    for i, c in enumerate(s):
        scope = scopes[-1]
        if c == "{":
            opened = scope_of(s[start:i], scope)
            scopes.append(opened)
            starts.append(start)
            if opened != "initialiser":
                start = i + 1
        elif c == "}":
            closed = scopes.pop()
            before = starts.pop()
            if closed == "class":
                start = before  # the class's statement goes on to its ';'
            elif closed != "initialiser":
                start = i + 1
        elif c == ";" and scope != "initialiser":
            statement = s[start:i]
            flat = " ".join(statement.split())
            words = WORD.findall(flat)
            if scope == "function":
                m = re.search(r"\b(static|thread_local)\b", flat)
                if m and not is_const(flat[m.start():]):
                    report("function-static", start, statement)
            elif words and "thread_local" in words:
                if not is_const(flat):
                    report("thread_local", start, statement)
            elif words and scope == "class":
                if words[0] == "static" and not is_const(flat) and "(" not in flat.split("=")[0]:
                    report("static member", start, statement)
            elif words and words[0] not in NO_VARIABLE and not is_const(flat):
                if "(" not in re.split(r"=|\{", flat)[0] and "operator" not in words:
                    report("namespace-scope variable", start, statement)
            start = i + 1
    return finds


def include_faults(src, rank):
    faults = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in rank:
            faults.append(f"{folder}: a folder that is no room of the list")
            continue
        for path in sorted(folder.iterdir()):
            if path.suffix not in (".h", ".cpp"):
                continue
            for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m or m.group(1) not in rank:
                    continue
                used = m.group(1)
                if rank[used] > rank[folder.name]:
                    faults.append(f"{path}:{n}: {folder.name}/ includes {used}/, a room above it")
                if folder.name == "text" and f"{used}/{m.group(2)}" in ENDS:
                    faults.append(f"{path}:{n}: the text room includes {used}/{m.group(2)}, which ends the run")
    return faults


def state_faults(src):
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        where = path.relative_to(src).as_posix()
        for line, kind, name, text in scan(path.read_text(errors="replace")):
            if (where, name) in PROCESS_WIDE:
                continue
            faults.append(f"{path}:{line}: {kind} '{name}' holds state outside the run's objects"
                          f" (move it into them, or list it in PROCESS_WIDE with the reason): {text[:80]}")
    return faults


def self_test():
    """The scan on small sources: what it must find and what it must let be."""
    cases = [
        ("int counter = 0;", ["counter"]),
        ("namespace { std::string folder; }", ["folder"]),
        ("namespace a { namespace b { Table* open[16]; } }", ["open"]),
        ("void f() { static char block[512]; }", ["block"]),
        ("void f() { if (x) { static int calls; } }", ["calls"]),
        ("thread_local float ws[9];", ["ws"]),
        ("struct S { static int count; };", ["count"]),
        ("const char* name = \"x\";", ["name"]),
        ("constexpr int n = 4; const int m = 5; const char* const t = \"x\";", []),
        ("void f() { static constexpr char hex[] = \"0123\"; static const int k = 3; }", []),
        ("int f(int x); void g() { int local = 0; }", []),
        ("enum class E { a, b }; struct T { int x = 0; static int f(); };", []),
        ("constexpr Entry table[] = {{1, 2}, {3, 4}};", []),
        ("// static int in_comment;\nint f() { return static_cast<int>(1.0); }", []),
        ("class C { public: C() : a_{0} { static_assert(true, \"\"); } int a_; };", []),
    ]
    faults = []
    for text, names in cases:
        found = [f[2] for f in scan(text)]
        if found != names:
            faults.append(f"rooms.py's scan of {text!r} found {found}, not {names}")
    return faults


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    rank = {room: i for i, room in enumerate(ROOMS)}
    faults = self_test() + include_faults(src, rank) + state_faults(src)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
