import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// The pages take every shape from the generated contract: a reply is never cast, `call` is never
// widened to an untyped function, and no page writes a record's fields out again beside it. Each of
// these would let a renamed or retyped back-end field pass the type check, so the pages' syntax is
// walked here and every such place named.

type Fields = ReadonlyMap<string, ReadonlySet<string>>;

// A type literal or interface this many fields long, all of them fields of one record, is a copy of
// that record: fewer is too often a coincidence of common names (id, name, enabled).
const COPY_THRESHOLD = 3;

function parse(name: string, text: string): ts.SourceFile {
  return ts.createSourceFile(name, text, ts.ScriptTarget.Latest, true, name.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
}

function memberNames(members: ts.NodeArray<ts.TypeElement>): string[] | null {
  const names: string[] = [];
  for (const m of members) {
    if (!ts.isPropertySignature(m) || m.name === undefined) return null;
    if (!ts.isIdentifier(m.name) && !ts.isStringLiteral(m.name)) return null;
    names.push(m.name.text);
  }
  return names;
}

// The records of the contract (and of the shell's own reply records), each with its field names.
export function recordFields(...texts: string[]): Fields {
  const records = new Map<string, Set<string>>();
  for (const text of texts) {
    const file = parse("records.ts", text);
    for (const st of file.statements) {
      const literal = ts.isTypeAliasDeclaration(st) && ts.isTypeLiteralNode(st.type) ? st.type.members : ts.isInterfaceDeclaration(st) ? st.members : null;
      const names = literal && memberNames(literal);
      if (names && names.length > 0) records.set((st as ts.TypeAliasDeclaration | ts.InterfaceDeclaration).name.text, new Set(names));
    }
  }
  return records;
}

const strip = (e: ts.Expression): ts.Expression => {
  for (;;) {
    if (ts.isParenthesizedExpression(e) || ts.isAwaitExpression(e) || ts.isNonNullExpression(e)) e = e.expression;
    else return e;
  }
};

// The expressions a value can come from without being computed anew: `a ?? b`, `a || b`, `c ? a : b`,
// the fields and elements of a value, and a promise past its catch.
function sources(e: ts.Expression): ts.Expression[] {
  e = strip(e);
  if (ts.isBinaryExpression(e) && [ts.SyntaxKind.QuestionQuestionToken, ts.SyntaxKind.BarBarToken].includes(e.operatorToken.kind))
    return [...sources(e.left), ...sources(e.right)];
  if (ts.isConditionalExpression(e)) return [...sources(e.whenTrue), ...sources(e.whenFalse)];
  if (ts.isPropertyAccessExpression(e) || ts.isElementAccessExpression(e)) return sources(e.expression);
  // A promise's catch and finally hand its value on as it is.
  if (ts.isCallExpression(e) && ts.isPropertyAccessExpression(e.expression) && ["catch", "finally"].includes(e.expression.name.text)) return sources(e.expression.expression);
  return [e];
}

const isCallOfCall = (e: ts.Expression, callNames: ReadonlySet<string>) =>
  ts.isCallExpression(e) && ts.isIdentifier(e.expression) && callNames.has(e.expression.text);

// The names `call` is imported under from the shell (an alias counts as `call`).
function callNamesOf(file: ts.SourceFile): Set<string> {
  const names = new Set<string>();
  for (const st of file.statements) {
    if (!ts.isImportDeclaration(st) || !ts.isStringLiteral(st.moduleSpecifier) || !/(^|\/)shell(\/(index|commands))?$/.test(st.moduleSpecifier.text)) continue;
    const bindings = st.importClause?.namedBindings;
    if (bindings && ts.isNamedImports(bindings))
      for (const el of bindings.elements) if ((el.propertyName ?? el.name).text === "call") names.add(el.name.text);
  }
  return names;
}

const scopeOf = (node: ts.Node): ts.Node => {
  let n = node.parent;
  while (n && !ts.isBlock(n) && !ts.isSourceFile(n) && !ts.isFunctionLike(n)) n = n.parent;
  return n ?? node.getSourceFile();
};

const lineOf = (file: ts.SourceFile, node: ts.Node) => file.getLineAndCharacterOfPosition(node.getStart(file)).line + 1;

// Every place of one source text that breaks the rules above, as "file:line what".
export function contractFindings(name: string, text: string, records: Fields): string[] {
  const file = parse(name, text);
  const callNames = callNamesOf(file);
  const findings: string[] = [];
  const report = (node: ts.Node, what: string) => findings.push(`${name}:${lineOf(file, node)} ${what}`);

  // The variables that hold a reply (or a part of one), each with the scope it was declared in.
  const replyVars = new Map<string, ts.Node[]>();
  const holdsReply = (e: ts.Expression, at: ts.Node): boolean =>
    sources(e).some((s) => isCallOfCall(s, callNames) || (ts.isIdentifier(s) && isReplyVar(s.text, at)));
  const isReplyVar = (id: string, at: ts.Node): boolean => {
    const scopes = replyVars.get(id);
    if (!scopes) return false;
    for (let n: ts.Node | undefined = at; n; n = n.parent) if (scopes.includes(n)) return true;
    return false;
  };
  const addReplyVar = (id: ts.Identifier) => replyVars.set(id.text, [...(replyVars.get(id.text) ?? []), scopeOf(id)]);
  const bindNames = (b: ts.BindingName) => {
    if (ts.isIdentifier(b)) addReplyVar(b);
    else for (const el of b.elements) if (!ts.isOmittedExpression(el)) bindNames(el.name);
  };

  const visit = (node: ts.Node) => {
    if (ts.isVariableDeclaration(node) && node.initializer && holdsReply(node.initializer, node)) bindNames(node.name);
    // `call(...).then((reply) => ...)`: the callback's parameter holds the reply.
    if (ts.isCallExpression(node) && ts.isPropertyAccessExpression(node.expression) && node.expression.name.text === "then" && holdsReply(node.expression.expression, node)) {
      const cb = node.arguments[0];
      if (cb && (ts.isArrowFunction(cb) || ts.isFunctionExpression(cb)) && cb.parameters[0]) bindNames(cb.parameters[0].name);
    }
    if (ts.isAsExpression(node) || ts.isTypeAssertionExpression(node)) {
      const operand = strip(node.expression);
      if (ts.isIdentifier(operand) && callNames.has(operand.text)) report(node, "casts call");
      else if (holdsReply(node.expression, node)) report(node, "casts a reply");
    }
    const members = ts.isInterfaceDeclaration(node) || ts.isTypeLiteralNode(node) ? memberNames(node.members) : null;
    if (members && members.length >= COPY_THRESHOLD) {
      for (const [record, fields] of records)
        if (members.every((m) => fields.has(m))) {
          report(node, `copies the fields of ${record}`);
          break;
        }
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return findings;
}

describe("the pages' shapes come from the contract", () => {
  const src = join(__dirname, "..");
  const read = (...p: string[]) => readFileSync(join(src, ...p), "utf8");
  const records = recordFields(read("shell", "contract.ts"), read("shell", "records.ts"));
  const check = (text: string, name = "page.tsx") => contractFindings(name, text, records);
  const head = `import { call } from "../../shell";\nimport type { AlertMessage } from "../../shell/contract";\n`;

  it.each([
    ["a cast reply", `const m = (await call("get_alert_message", { id: 1 })) as AlertMessage;`, "casts a reply"],
    ["a cast of an empty default", `const m = ((await call("get_alert_message", { id: 1 })) ?? {}) as AlertMessage;`, "casts a reply"],
    ["a cast of the variable the reply went into", `const r = await call("get_all_alert_messages");\nconst list = r as AlertMessage[];`, "casts a reply"],
    ["a cast of a part of the reply", `const r = await call("get_all_alert_messages");\nconst first = r[0];\nuse(first.title as string);`, "casts a reply"],
    ["a cast in then", `call("get_all_alert_messages").then((list) => use(list as unknown[]));`, "casts a reply"],
    ["a cast past a catch", `const r = (await call("get_all_alert_messages").catch(() => null)) as { success?: boolean } | null;`, "casts a reply"],
    ["call widened", `const send = call as unknown as (n: string, a?: unknown) => Promise<unknown>;`, "casts call"],
    ["call widened by an alias", `import { call as c } from "../../shell";\nconst send = (c as unknown) as (n: string) => Promise<unknown>;`, "casts call"],
    ["an interface of a record's fields", `interface Msg { id: number; title: string; message: string }`, "copies the fields of AlertMessage"],
    ["a type literal of a record's fields", `type Form = { alert_type: string; title: string; message: string; };`, "copies the fields of AlertMessage"],
  ])("finds %s", (_, snippet, what) => {
    const found = check(head + snippet);
    expect(found).toHaveLength(1);
    expect(found[0]).toMatch(new RegExp(`^page\\.tsx:\\d+ ${what}$`));
  });

  it.each([
    ["a reply read through its type", `const m = await call("get_alert_message", { id: 1 });\nuse(m.title);`],
    ["a cast of something else", `const n = JSON.parse(text) as unknown;\nconst r = await call("get_all_alert_messages");\nuse(n as string[]);`],
    ["a same-named variable in another scope", `function a() { const r = call("get_all_alert_messages"); return r; }\nfunction b(r: unknown) { return r as string; }`],
    ["a form of the page's own fields", `type Form = { title: string; message: string; draft: boolean };`],
    ["two of a record's fields", `type Pair = { title: string; message: string };`],
  ])("lets %s pass", (_, snippet) => expect(check(head + snippet)).toEqual([]));

  it("finds none of them in the pages, their tests and the test fake", () => {
    const files = (dir: string): string[] =>
      readdirSync(dir).flatMap((f) => {
        const p = join(dir, f);
        if (statSync(p).isDirectory()) return relative(src, p) === "shell" ? [] : files(p);
        return /\.tsx?$/.test(f) ? [p] : [];
      });
    const found = files(src).flatMap((f) => check(readFileSync(f, "utf8"), relative(src, f)));
    expect(found).toEqual([]);
  });
});
