import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { json } from "@codemirror/lang-json";
import { bracketMatching, HighlightStyle, StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { properties } from "@codemirror/legacy-modes/mode/properties";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, keymap, lineNumbers } from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { useEffect, useRef } from "react";

// This module is loaded on first use: the editor is large and only the configuration page needs it.

export interface CodeEditorProps {
  value: string;
  language: "ini" | "json";
  readOnly: boolean;
  ariaLabel: string;
  onChange: (text: string) => void;
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

function palette(dark: boolean): Extension {
  const c = dark
    ? { bg: "#16181d", fg: "#d7dae0", gutter: "#1d2027", gutterFg: "#9ca3af", line: "#1f232b", sel: "#2c3f5f", caret: "#e5e7eb" }
    : { bg: "#ffffff", fg: "#1f2328", gutter: "#f6f8fa", gutterFg: "#57606a", line: "#f3f6fa", sel: "#cfe1fb", caret: "#1f2328" };
  const theme = EditorView.theme(
    {
      "&": { backgroundColor: c.bg, color: c.fg, height: "100%" },
      ".cm-content": { caretColor: c.caret },
      ".cm-cursor": { borderLeftColor: c.caret },
      ".cm-gutters": { backgroundColor: c.gutter, color: c.gutterFg, border: "none" },
      ".cm-activeLine": { backgroundColor: c.line },
      "&.cm-focused .cm-selectionBackground, .cm-selectionBackground": { backgroundColor: c.sel },
    },
    { dark },
  );
  const style = HighlightStyle.define(
    [
      { tag: [tags.comment, tags.lineComment], color: dark ? "#8b95a7" : "#57606a", fontStyle: "italic" },
      { tag: [tags.heading, tags.propertyName, tags.definition(tags.variableName), tags.variableName], color: dark ? "#7cc4fa" : "#0550ae" },
      { tag: [tags.string, tags.special(tags.string)], color: dark ? "#a5d6a7" : "#0a3069" },
      { tag: [tags.number, tags.bool, tags.null, tags.atom, tags.keyword], color: dark ? "#f2b880" : "#953800" },
      { tag: [tags.bracket, tags.punctuation, tags.separator], color: dark ? "#aab1bd" : "#4b535d" },
    ],
    { themeType: dark ? "dark" : "light" },
  );
  return [theme, syntaxHighlighting(style)];
}

export default function CodeEditor({ value, language, readOnly, ariaLabel, onChange }: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const readOnlyPart = useRef(new Compartment());
  const themePart = useRef(new Compartment());
  const syncing = useRef(false);
  const changed = useRef(onChange);
  changed.current = onChange;

  useEffect(() => {
    const media = window.matchMedia(DARK_QUERY);
    const v = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: value,
        extensions: [
          lineNumbers(),
          history(),
          drawSelection(),
          highlightActiveLine(),
          bracketMatching(),
          keymap.of([...defaultKeymap, ...historyKeymap]),
          language === "json" ? json() : StreamLanguage.define(properties),
          EditorView.lineWrapping,
          EditorView.contentAttributes.of({ "aria-label": ariaLabel }),
          readOnlyPart.current.of(EditorState.readOnly.of(readOnly)),
          themePart.current.of(palette(media.matches)),
          EditorView.updateListener.of((u) => {
            if (u.docChanged && !syncing.current) changed.current(u.state.doc.toString());
          }),
        ],
      }),
    });
    view.current = v;
    const follow = (e: MediaQueryListEvent) => v.dispatch({ effects: themePart.current.reconfigure(palette(e.matches)) });
    media.addEventListener("change", follow);
    return () => {
      media.removeEventListener("change", follow);
      v.destroy();
      view.current = null;
    };
    // The language and label belong to the tab, which owns one editor; the rest follows below.
  }, []);

  useEffect(() => {
    view.current?.dispatch({ effects: readOnlyPart.current.reconfigure(EditorState.readOnly.of(readOnly)) });
    if (!readOnly) return;
    // A read-only text gets no menu at all: neither the page's editing menu, which listens on the
    // document and would offer paste, nor the browser's. The window hears the click first.
    const noMenu = (e: MouseEvent) => {
      if (!(e.target instanceof Node) || !host.current?.contains(e.target)) return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("contextmenu", noMenu, true);
    return () => window.removeEventListener("contextmenu", noMenu, true);
  }, [readOnly]);

  // The live text changes under a read-only editor, and Reset puts the live text back.
  useEffect(() => {
    const v = view.current;
    if (!v || v.state.doc.toString() === value) return;
    syncing.current = true;
    try {
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value } });
    } finally {
      syncing.current = false;
    }
  }, [value]);

  return (
    <div
      ref={host}
      className="config-editor"
      data-testid="config-editor"
    />
  );
}
