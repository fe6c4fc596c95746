import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";

// The rules that keep the pages on the generated contract, asked of the type checker. A renamed or
// retyped back-end field fails the pages' type check only where the value that holds it keeps its
// contract type from the call to the field read; each finding names a place where it is lost:
// - a cast (`as`, `<T>`) of a reply, or of any value whose type is or holds a contract type;
// - a contract-typed value handed to a parameter (or a component's prop) typed `unknown`;
// - `call` given to a binding whose type no longer ties each command's name to its types;
// - a cast in a request's arguments, or in the variables they are made of;
// - a type whose property fields are all fields of one record: a copy that a rename leaves behind.

// The generated contract and the shell's own reply records: the types replies, requests and event
// payloads carry.
const CONTRACT_FILES = ["contract.ts", "commands.ts", "records.ts", "event-map.ts"];

export interface Finding {
  file: string; // relative to ui/src
  line: number;
  what: string;
  text: string; // the place's source text, whitespace folded
}

// One program over ui/tsconfig.json, with `extraFiles` (paths relative to ui/) served from memory
// beside the tree.
export function contractProgram(uiRoot: string, extraFiles: ReadonlyMap<string, string> = new Map()): ts.Program {
  const configPath = join(uiRoot, "tsconfig.json");
  const config = ts.readConfigFile(configPath, ts.sys.readFile);
  if (config.error) throw new Error(ts.flattenDiagnosticMessageText(config.error.messageText, "\n"));
  const parsed = ts.parseJsonConfigFileContent(config.config, ts.sys, uiRoot, undefined, configPath);
  const extra = new Map([...extraFiles].map(([p, text]) => [resolve(uiRoot, p), text]));
  const host = ts.createCompilerHost(parsed.options, true);
  const { fileExists, readFile, getSourceFile } = host;
  host.fileExists = (f) => extra.has(resolve(f)) || fileExists.call(host, f);
  host.readFile = (f) => extra.get(resolve(f)) ?? readFile.call(host, f);
  host.getSourceFile = (f, lang, onError, create) => {
    const text = extra.get(resolve(f));
    return text !== undefined ? ts.createSourceFile(f, text, lang, true) : getSourceFile.call(host, f, lang, onError, create);
  };
  return ts.createProgram({ rootNames: [...parsed.fileNames, ...extra.keys()], options: parsed.options, host });
}

const isCast = (n: ts.Node): n is ts.AsExpression | ts.TypeAssertion =>
  (ts.isAsExpression(n) || ts.isTypeAssertionExpression(n)) &&
  !(ts.isTypeReferenceNode(n.type) && ts.isIdentifier(n.type.typeName) && n.type.typeName.text === "const");

const strip = (e: ts.Expression): ts.Expression => {
  while (ts.isParenthesizedExpression(e) || ts.isAwaitExpression(e) || ts.isNonNullExpression(e)) e = e.expression;
  return e;
};

// The name a callable is called by: a function's, a method's, or the binding a function value is
// given to (a variable, a property, a parameter typed as a function), through a wrapper that
// answers it (`useCallback`).
function calledName(fn: ts.SignatureDeclaration): string | undefined {
  if (fn.name && (ts.isIdentifier(fn.name) || ts.isStringLiteral(fn.name))) return fn.name.text;
  let p = fn.parent;
  while (ts.isParenthesizedExpression(p) || ts.isParenthesizedTypeNode(p) || ts.isUnionTypeNode(p) || ts.isCallExpression(p)) p = p.parent;
  if (ts.isConstructorDeclaration(fn) && fn.parent.name) return fn.parent.name.text;
  if ((ts.isVariableDeclaration(p) || ts.isPropertyAssignment(p) || ts.isPropertyDeclaration(p) || ts.isPropertySignature(p) || ts.isParameter(p)) && ts.isIdentifier(p.name)) return p.name.text;
  return undefined;
}

// Every place of the pages, their tests and the test support (ui/src/ but the shell, whose own code
// is where the contract's types are made) that breaks a rule, file by file in source order.
export function contractFindings(program: ts.Program): Finding[] {
  const checker = program.getTypeChecker();
  const srcRoot = resolve(dirname(program.getCompilerOptions().configFilePath as string), "src");
  const shellDir = join(srcRoot, "shell");
  const contractFiles = new Set(CONTRACT_FILES.map((f) => join(shellDir, f)));
  const fileOf = (d: ts.Node) => resolve(d.getSourceFile().fileName);
  const inContract = (d: ts.Node) => contractFiles.has(fileOf(d));
  const inProject = (d: ts.Node) => fileOf(d).startsWith(srcRoot + "/");
  const pageFiles = program.getSourceFiles().filter((f) => {
    const path = resolve(f.fileName);
    return path.startsWith(srcRoot + "/") && !path.startsWith(shellDir + "/");
  });
  const projectFiles = program.getSourceFiles().filter((f) => inProject(f));

  const commandsFile = program.getSourceFile(join(shellDir, "commands.ts"));
  const commandsModule = commandsFile && checker.getSymbolAtLocation(commandsFile);
  const exported = (name: string) => {
    const s = commandsModule?.exports?.get(name as ts.__String);
    if (!s) throw new Error(`shell/commands.ts exports no ${name}`);
    return s;
  };
  const callSymbol = exported("call");
  const callType = checker.getTypeOfSymbol(callSymbol);
  const commandName = checker.getDeclaredTypeOfSymbol(exported("CommandName"));

  // The name of the first contract type that `type` is or holds: through unions, type arguments
  // (arrays, tuples, promises, maps) and the fields of the pages' own object types.
  const contractIn = (type: ts.Type, seen = new Set<ts.Type>()): string | null => {
    if (seen.has(type) || type.flags & (ts.TypeFlags.Any | ts.TypeFlags.Unknown | ts.TypeFlags.Never)) return null;
    seen.add(type);
    const alias = type.aliasSymbol;
    if (alias?.declarations?.some(inContract)) return alias.name;
    const symbol = type.getSymbol();
    if (symbol?.declarations?.some(inContract)) return symbol.name === "__type" ? checker.typeToString(type) : symbol.name;
    const first = (types: readonly ts.Type[]) => {
      for (const t of types) {
        const found = contractIn(t, seen);
        if (found) return found;
      }
      return null;
    };
    const inArgs = first(type.aliasTypeArguments ?? []);
    if (inArgs) return inArgs;
    if (type.isUnionOrIntersection()) return first(type.types);
    if (!(type.flags & ts.TypeFlags.Object)) return null;
    const object = type as ts.ObjectType;
    if (object.objectFlags & ts.ObjectFlags.Reference) {
      const found = first(checker.getTypeArguments(object as ts.TypeReference));
      if (found) return found;
    }
    // The fields of a type the pages wrote (a state, an object literal), not of a library's; a
    // field spread from a record (`{ ...reply }`) is still the record's.
    const declarations = symbol?.declarations ?? [];
    if (declarations.length > 0 ? declarations.some(inProject) : (object.objectFlags & (ts.ObjectFlags.Anonymous | ts.ObjectFlags.Mapped)) !== 0) {
      const fields = checker.getPropertiesOfType(type).filter((p) => !(p.flags & ts.SymbolFlags.Method));
      const spread = fields.find((p) => p.declarations?.some(inContract))?.declarations?.find(inContract)?.parent.parent;
      if (spread && (ts.isTypeAliasDeclaration(spread) || ts.isInterfaceDeclaration(spread))) return spread.name.text;
      return first([...fields.map((p) => checker.getTypeOfSymbol(p)), ...checker.getIndexInfosOfType(type).map((i) => i.type)]);
    }
    return null;
  };

  // The bindings that hold `call` itself: its imports and namespace members resolve to it, and an
  // unannotated variable given one of them holds it too.
  const holdsCall = new Set<ts.Symbol>([callSymbol]);
  const resolved = (s: ts.Symbol | undefined) => (s && s.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(s) : s);
  const isCallRef = (e: ts.Expression): boolean => {
    e = strip(e);
    // A member reached through a namespace or an object is named call (`shell.call`).
    if (!ts.isIdentifier(e) && !(ts.isPropertyAccessExpression(e) && e.name.text === "call")) return false;
    const s = resolved(checker.getSymbolAtLocation(e));
    return s !== undefined && holdsCall.has(s);
  };
  for (let grew = true; grew; ) {
    grew = false;
    for (const file of projectFiles) {
      const visit = (n: ts.Node): void => {
        if (ts.isVariableDeclaration(n) && !n.type && n.initializer && ts.isIdentifier(n.name) && isCallRef(n.initializer)) {
          const s = checker.getSymbolAtLocation(n.name);
          if (s && !holdsCall.has(s)) grew = holdsCall.add(s) !== undefined;
        }
        if (ts.isBindingElement(n) && ts.isIdentifier(n.name) && ((n.propertyName ?? n.name) as ts.Identifier).text === "call") {
          const s = checker.getSymbolAtLocation(n.name);
          if (s && !holdsCall.has(s) && checker.getTypeOfSymbol(s) === callType) grew = holdsCall.add(s) !== undefined;
        }
        ts.forEachChild(n, visit);
      };
      visit(file);
    }
  }
  const callsCall = (n: ts.CallExpression) => isCallRef(n.expression);

  // A binding keeps call's typing when each of its signatures takes a command name as a type
  // parameter and writes its parameters and reply in the command map's types.
  const keepsCallTyping = (target: ts.Type): boolean => {
    if (target === callType) return true;
    const signatures = target.getCallSignatures();
    return (
      signatures.length > 0 &&
      signatures.every((sig) => {
        const names = (sig.typeParameters ?? []).filter((tp) => {
          const c = tp.getConstraint();
          return c !== undefined && checker.isTypeAssignableTo(c, commandName);
        });
        if (names.length === 0) return false;
        const written = (t: ts.Type) => names.includes(t as ts.TypeParameter) || contractIn(t) !== null;
        return sig.parameters.every((p) => written(checker.getTypeOfSymbol(p))) && written(sig.getReturnType());
      })
    );
  };

  // Where `target` takes as unknown a contract type that `source` holds: the target itself, a
  // function's reply, a promise's value, an array's element or a field of the pages' own object
  // types (`() => Promise<unknown>` takes a reply as unknown as surely as `unknown` does).
  const unknownAt = (source: ts.Type, target: ts.Type, depth = 0): string | null => {
    if (target.flags & ts.TypeFlags.Unknown) return contractIn(source);
    if (depth > 4 || source.flags & ts.TypeFlags.Any || !(target.flags & ts.TypeFlags.Object)) return null;
    // A library's named type (React's DependencyList) takes what its library compares or keeps.
    if (target.aliasSymbol?.declarations?.every((d) => !inProject(d))) return null;
    const [to] = target.getCallSignatures();
    if (to) {
      for (const from of checker.getNonNullableType(source).getCallSignatures()) {
        const found = unknownAt(from.getReturnType(), to.getReturnType(), depth + 1);
        if (found) return found;
      }
      return null;
    }
    const awaited = checker.getAwaitedType(target);
    if (awaited && awaited !== target) return unknownAt(checker.getAwaitedType(source) ?? source, awaited, depth + 1);
    if (checker.isArrayType(target)) {
      const from = checker.getIndexTypeOfType(source, ts.IndexKind.Number);
      const to = checker.getIndexTypeOfType(target, ts.IndexKind.Number);
      return from && to ? unknownAt(from, to, depth + 1) : null;
    }
    if (target.getSymbol()?.declarations?.some(inProject) || (target as ts.ObjectType).objectFlags & ts.ObjectFlags.Anonymous) {
      for (const p of checker.getPropertiesOfType(target)) {
        const from = checker.getPropertyOfType(source, p.name);
        const found = from && unknownAt(checker.getTypeOfSymbol(from), checker.getTypeOfSymbol(p), depth + 1);
        if (found) return found;
      }
    }
    return null;
  };

  // The names of the project's callables with a parameter whose type is or holds unknown, and of
  // its props of such a type: only calls and attributes by these names need their types resolved.
  const holdsUnknown = (t: ts.Node | undefined): boolean =>
    t !== undefined && (t.kind === ts.SyntaxKind.UnknownKeyword || ts.forEachChild(t, (c) => holdsUnknown(c) || undefined) === true);
  const unknownCallables = new Set<string>();
  const unknownProps = new Set<string>();
  for (const file of projectFiles) {
    const visit = (n: ts.Node): void => {
      if (ts.isFunctionLike(n) && n.parameters.some((p) => holdsUnknown(p.type))) {
        const name = calledName(n);
        if (name) unknownCallables.add(name);
      }
      if (ts.isPropertySignature(n) && holdsUnknown(n.type) && ts.isIdentifier(n.name)) unknownProps.add(n.name.text);
      ts.forEachChild(n, visit);
    };
    visit(file);
  }
  // A callee or component of the project's own (a library's takes what it takes).
  const declaredHere = (e: ts.Node) => resolved(checker.getSymbolAtLocation(e))?.declarations?.some(inProject) ?? false;
  const nameOfCallee = (e: ts.Expression) => (ts.isIdentifier(e) ? e.text : ts.isPropertyAccessExpression(e) ? e.name.text : undefined);

  // The records: each contract object type's field names and types.
  const records = new Map<string, ReadonlyMap<string, ts.Type>>();
  for (const f of contractFiles) {
    for (const st of program.getSourceFile(f)?.statements ?? []) {
      if (!(ts.isTypeAliasDeclaration(st) || ts.isInterfaceDeclaration(st)) || st.typeParameters) continue;
      const type = checker.getTypeAtLocation(st.name);
      if (!(type.flags & ts.TypeFlags.Object) || type.getCallSignatures().length > 0) continue;
      const fields = checker.getPropertiesOfType(type).filter((p) => !(p.flags & ts.SymbolFlags.Method));
      if (fields.length > 0 && st.name.text !== "Commands" && st.name.text !== "Events")
        records.set(st.name.text, new Map(fields.map((p) => [p.name, checker.getTypeOfSymbol(p)])));
    }
  }
  // A page type copies a record when each of its fields is one of the record's, of a type the
  // record's field fits: a field of the same name holding something else is the page's own.
  const copied = (node: ts.InterfaceDeclaration | ts.TypeLiteralNode): string | null => {
    const fields = node.members.filter((m): m is ts.PropertySignature => ts.isPropertySignature(m) && (ts.isIdentifier(m.name) || ts.isStringLiteral(m.name)));
    if (fields.length < 2) return null;
    const names = fields.map((m) => (m.name as ts.Identifier | ts.StringLiteral).text);
    // The closest record is named: the one with the fewest fields besides these.
    let closest: [string, number] | null = null;
    for (const [record, types] of records) {
      if ((closest && types.size >= closest[1]) || !names.every((n) => types.has(n))) continue;
      const fits = fields.every((m, i) => {
        const own = m.type ? checker.getTypeFromTypeNode(m.type) : undefined;
        return own === undefined || checker.isTypeAssignableTo(checker.getNonNullableType(types.get(names[i])!), own);
      });
      if (fits) closest = [record, types.size];
    }
    return closest?.[0] ?? null;
  };

  const findings: Finding[] = [];
  for (const file of pageFiles) {
    const name = relative(srcRoot, resolve(file.fileName));
    const report = (node: ts.Node, what: string) =>
      findings.push({ file: name, line: file.getLineAndCharacterOfPosition(node.getStart(file)).line + 1, what, text: node.getText(file).replace(/\s+/g, " ") });

    // The casts a request's argument is made of: the argument or a value in it (a field, an
    // element, a branch) cast, or a variable it names whose value is.
    const castsIn = (e: ts.Expression, seen: Set<ts.Node>): void => {
      e = strip(e);
      if (seen.has(e)) return;
      seen.add(e);
      if (isCast(e)) report(e, "casts a request argument");
      else if (ts.isObjectLiteralExpression(e)) {
        for (const p of e.properties) {
          if (ts.isPropertyAssignment(p)) castsIn(p.initializer, seen);
          else if (ts.isSpreadAssignment(p)) castsIn(p.expression, seen);
          else if (ts.isShorthandPropertyAssignment(p)) castsInVariable(checker.getShorthandAssignmentValueSymbol(p), seen);
        }
      } else if (ts.isArrayLiteralExpression(e)) for (const el of e.elements) castsIn(ts.isSpreadElement(el) ? el.expression : el, seen);
      else if (ts.isConditionalExpression(e)) [e.whenTrue, e.whenFalse].forEach((b) => castsIn(b, seen));
      else if (ts.isBinaryExpression(e) && [ts.SyntaxKind.QuestionQuestionToken, ts.SyntaxKind.BarBarToken, ts.SyntaxKind.AmpersandAmpersandToken].includes(e.operatorToken.kind))
        [e.left, e.right].forEach((b) => castsIn(b, seen));
      else if (ts.isIdentifier(e)) castsInVariable(checker.getSymbolAtLocation(e), seen);
    };
    const castsInVariable = (s: ts.Symbol | undefined, seen: Set<ts.Node>) => {
      const decl = s?.valueDeclaration;
      if (decl && ts.isVariableDeclaration(decl) && decl.initializer && inProject(decl)) castsIn(decl.initializer, seen);
    };

    const visit = (node: ts.Node): void => {
      if (isCast(node)) {
        const operand = strip(node.expression);
        const type = checker.getTypeAtLocation(node.expression);
        const found = type === callType ? "call" : ts.isCallExpression(operand) && callsCall(operand) ? "a reply" : contractIn(type);
        if (found) report(node, found === "call" || found === "a reply" ? `casts ${found}` : `casts a value of ${found}`);
      }

      if (ts.isCallExpression(node) && callsCall(node)) {
        const seen = new Set<ts.Node>();
        for (const a of node.arguments) castsIn(a, seen);
      } else if ((ts.isCallExpression(node) || ts.isNewExpression(node)) && unknownCallables.has(nameOfCallee(node.expression) ?? "") && declaredHere(node.expression)) {
        const sig = checker.getResolvedSignature(node);
        if (sig?.declaration && inProject(sig.declaration)) {
          (node.arguments ?? []).forEach((a, i) => {
            const last = sig.parameters.length - 1;
            const param = sig.parameters[Math.min(i, last)];
            const decl = param?.valueDeclaration;
            if (!param || !decl || !ts.isParameter(decl) || (i > last && !decl.dotDotDotToken)) return;
            let type = checker.getTypeOfSymbol(param);
            if (decl.dotDotDotToken) type = checker.getIndexTypeOfType(type, ts.IndexKind.Number) ?? type;
            const found = unknownAt(checker.getTypeAtLocation(a), type);
            if (found) report(a, `hands ${found} to a parameter that takes it as unknown`);
          });
        }
      }

      if (ts.isJsxAttribute(node) && ts.isIdentifier(node.name) && unknownProps.has(node.name.text) && node.initializer && ts.isJsxExpression(node.initializer) && node.initializer.expression && declaredHere(node.parent.parent.tagName)) {
        // The prop as the component declares it (the attribute's own symbol has the value's type).
        const props = checker.getContextualType(node.parent);
        const prop = props && checker.getPropertyOfType(props, node.name.text);
        if (prop?.declarations?.some(inProject)) {
          const found = unknownAt(checker.getTypeAtLocation(node.initializer.expression), checker.getTypeOfSymbol(prop));
          if (found) report(node, `hands ${found} to a prop that takes it as unknown`);
        }
      }

      // A function whose declared reply takes a contract value as unknown (`Promise<unknown>`).
      if (ts.isFunctionLike(node) && "body" in node && node.body && holdsUnknown(node.type)) {
        const declared = checker.getSignatureFromDeclaration(node)?.getReturnType();
        const returned = ts.isBlock(node.body) ? returnsOf(node.body) : [node.body as ts.Expression];
        for (const r of declared ? returned : []) {
          const found = unknownAt(checker.getTypeAtLocation(r), declared!);
          if (found) report(r, `returns ${found} as unknown`);
        }
      }

      // `call` as a value, not called: the binding it is given to keeps its typing.
      if ((ts.isIdentifier(node) || ts.isPropertyAccessExpression(node)) && isValue(node) && isCallRef(node)) {
        const target = checker.getContextualType(node);
        if (target && !(isCast(node.parent) && node.parent.expression === node) && !keepsCallTyping(target)) report(node, "gives call to a binding of another type");
      }

      if (ts.isInterfaceDeclaration(node) || ts.isTypeLiteralNode(node)) {
        const record = copied(node);
        if (record) report(node, `copies the fields of ${record}`);
      }
      ts.forEachChild(node, visit);
    };
    visit(file);
  }
  return findings;
}

// The values a function body returns, not those of the functions inside it.
function returnsOf(body: ts.Block): ts.Expression[] {
  const out: ts.Expression[] = [];
  const walk = (n: ts.Node): void => {
    if (ts.isReturnStatement(n) && n.expression) out.push(n.expression);
    else if (!ts.isFunctionLike(n)) ts.forEachChild(n, walk);
  };
  ts.forEachChild(body, walk);
  return out;
}

// A reference that is a value in its place: not a callee, not a property's or declaration's name,
// not an import or a type.
function isValue(n: ts.Identifier | ts.PropertyAccessExpression): boolean {
  const p = n.parent;
  if ((ts.isCallExpression(p) || ts.isNewExpression(p)) && p.expression === n) return false;
  if (ts.isPropertyAccessExpression(p) && (p.name === n || p.expression === n)) return false;
  if ("name" in p && (p as ts.NamedDeclaration).name === n) return false;
  if (ts.isImportSpecifier(p) || ts.isExportSpecifier(p) || ts.isImportClause(p) || ts.isNamespaceImport(p) || ts.isTypeQueryNode(p) || ts.isQualifiedName(p) || ts.isTypeReferenceNode(p) || ts.isExpressionWithTypeArguments(p)) return false;
  return true;
}
