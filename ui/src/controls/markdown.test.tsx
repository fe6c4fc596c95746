// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Markdown } from "./Markdown";
import { parseInline, parseMarkdown, safeHref } from "./markdown";

afterEach(cleanup);

const html = (source: string) => render(<Markdown source={source} />).container.querySelector(".markdown")!.innerHTML;

describe("markdown reader", () => {
  it.each([
    ["# Title", "<h3>Title</h3>"],
    ["## Two\n#### Four\n# One", "<h3>Two</h3><h4>Four</h4><h3>One</h3>"],
    ["para one\nsame para\n\nnext", "<p>para one same para</p><p>next</p>"],
    ["- a\n- b", "<ul><li><span>a</span></li><li><span>b</span></li></ul>"],
    ["3. c\n4. d", '<ol start="3"><li><span>c</span></li><li><span>d</span></li></ol>'],
    ["> quoted\n> more", "<blockquote><p>quoted more</p></blockquote>"],
    ["```js\nlet a = 1 < 2;\n```", "<pre><code>let a = 1 &lt; 2;</code></pre>"],
    ["---", "<hr>"],
    ["**b** *i* ~~s~~ `c`", "<p><strong>b</strong> <em>i</em> <del>s</del> <code>c</code></p>"],
    ["snake_case_name stays", "<p>snake_case_name stays</p>"],
    ["\\*not em\\*", "<p>*not em*</p>"],
  ])("renders %j", (source, expected) => {
    expect(html(source)).toBe(expected);
  });

  it("reads a table with its alignment", () => {
    const [table] = parseMarkdown("| Name | Size |\n|:-----|-----:|\n| a \\| b | 2 |\n| c |");
    expect(table).toMatchObject({ kind: "table", align: ["left", "right"] });
    const root = render(<Markdown source={"| Name | Size |\n|:-----|-----:|\n| a \\| b | 2 |\n| c |"} />).container;
    expect([...root.querySelectorAll("th")].map((c) => c.textContent)).toEqual(["Name", "Size"]);
    expect([...root.querySelectorAll("tbody tr")].map((r) => [...r.querySelectorAll("td")].map((c) => c.textContent))).toEqual([
      ["a | b", "2"],
      ["c", ""],
    ]);
  });

  it("reads task lists and nested lists", () => {
    const root = render(<Markdown source={"- [x] done\n- [ ] open\n  - inner"} />).container;
    const boxes = [...root.querySelectorAll("input[type=checkbox]")] as HTMLInputElement[];
    expect(boxes.map((b) => b.checked)).toEqual([true, false]);
    expect(root.querySelector("ul ul li")?.textContent).toBe("inner");
  });

  it("keeps raw HTML as text", () => {
    const root = render(<Markdown source={'<img src=x onerror="alert(1)"> <script>bad()</script>\n\n<b>bold?</b>'} />).container;
    expect(root.querySelector("img, script, b")).toBeNull();
    expect(root.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(root.textContent).toContain("<b>bold?</b>");
  });

  it("links only web and mail addresses", () => {
    expect(["https://a.example/x", "http://b", "mailto:x@y", "javascript:alert(1)", "data:text/html,x", " JAVASCRIPT:x"].map(safeHref)).toEqual([
      "https://a.example/x",
      "http://b",
      "mailto:x@y",
      null,
      null,
      null,
    ]);
    expect(parseInline("[bad](javascript:alert(1))")).toEqual([{ kind: "text", text: "[bad](javascript:alert(1))" }]);
    const root = render(<Markdown source={"See [the notes](https://a.example/n) or https://b.example/page."} />).container;
    expect([...root.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")])).toEqual([
      ["the notes", "https://a.example/n"],
      ["https://b.example/page", "https://b.example/page"],
    ]);
  });

  it("ends on deep nesting and unclosed marks", () => {
    expect(() => parseMarkdown(">".repeat(500) + " x\n" + "- ".repeat(300) + "y")).not.toThrow();
    expect(html("**open `code")).toBe("<p>**open `code</p>");
  });
});
