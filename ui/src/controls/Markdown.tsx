import type { ReactNode } from "react";
import { ExternalLink } from "./ExternalLink";
import { parseMarkdown, type Block, type Inline } from "./markdown";
import "./markdown.css";

function inlines(items: Inline[]): ReactNode[] {
  return items.map((n, k) => {
    switch (n.kind) {
      case "text":
        return n.text;
      case "code":
        return <code key={k}>{n.text}</code>;
      case "strong":
        return <strong key={k}>{inlines(n.children)}</strong>;
      case "em":
        return <em key={k}>{inlines(n.children)}</em>;
      case "del":
        return <del key={k}>{inlines(n.children)}</del>;
      case "link":
        return (
          <ExternalLink key={k} href={n.href}>
            {inlines(n.children)}
          </ExternalLink>
        );
      case "break":
        return <br key={k} />;
    }
  });
}

// Headings of outside text sit below the dialog's own title and never skip a level.
interface Outline {
  last: number;
}

function blocks(items: Block[], outline: Outline, tight = false): ReactNode[] {
  return items.map((b, k) => {
    switch (b.kind) {
      case "heading": {
        const level = Math.max(3, Math.min(6, b.level + 2, outline.last + 1));
        outline.last = level;
        const Tag = `h${level}` as "h3";
        return <Tag key={k}>{inlines(b.children)}</Tag>;
      }
      case "paragraph":
        return tight ? <span key={k}>{inlines(b.children)}</span> : <p key={k}>{inlines(b.children)}</p>;
      case "code":
        return (
          <pre key={k}>
            <code>{b.text}</code>
          </pre>
        );
      case "quote":
        return <blockquote key={k}>{blocks(b.blocks, outline)}</blockquote>;
      case "rule":
        return <hr key={k} />;
      case "list": {
        const children = b.items.map((item, j) => (
          <li key={j} className={item.checked === null ? undefined : "markdown-task"}>
            {item.checked !== null && <input type="checkbox" checked={item.checked} disabled readOnly aria-label={item.checked ? "Done" : "Not done"} />}
            {blocks(item.blocks, outline, item.blocks.length === 1)}
          </li>
        ));
        return b.ordered ? (
          <ol key={k} start={b.start}>
            {children}
          </ol>
        ) : (
          <ul key={k}>{children}</ul>
        );
      }
      case "table":
        return (
          <div key={k} className="markdown-table">
            <table>
              <thead>
                <tr>
                  {b.head.map((cell, c) => (
                    <th key={c} style={b.align[c] ? { textAlign: b.align[c]! } : undefined}>
                      {inlines(cell)}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {b.rows.map((row, r) => (
                  <tr key={r}>
                    {row.map((cell, c) => (
                      <td key={c} style={b.align[c] ? { textAlign: b.align[c]! } : undefined}>
                        {inlines(cell)}
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        );
    }
  });
}

// Markdown from outside the application shown as page elements: raw HTML stays text and links
// open in the operator's browser.
export function Markdown({ source, className }: { source: string; className?: string }) {
  return <div className={`markdown ${className ?? ""}`.trim()}>{blocks(parseMarkdown(source), { last: 2 })}</div>;
}
