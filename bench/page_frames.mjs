// Frame and long-task figures of a page, shared by the page benchmarks.

// The p95 requestAnimationFrame interval over `ms`, the share of that time spent in long tasks and
// the longest of them, as the page itself sees them.
export async function measureFrames(page, ms) {
  return page.evaluate(
    (duration) =>
      new Promise((resolve) => {
        const gaps = [];
        const longTasks = [];
        const obs = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
        obs.observe({ type: "longtask", buffered: false });
        let last = performance.now();
        const begin = last;
        const tick = (t) => {
          gaps.push(t - last);
          last = t;
          if (t - begin < duration) requestAnimationFrame(tick);
          else {
            obs.disconnect();
            gaps.sort((a, b) => a - b);
            resolve({
              p95: gaps[Math.floor(gaps.length * 0.95)],
              longShare: longTasks.reduce((a, b) => a + b, 0) / duration,
              longest: Math.max(0, ...longTasks),
              longTasks: longTasks.length,
            });
          }
        };
        requestAnimationFrame(tick);
      }),
    ms,
  );
}

// The page's own accounting of where the busy time went (script, style, layout).
export async function metrics(cdp) {
  const { metrics: list } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// Milliseconds (and counts) between two `metrics` readings.
export function spent(before, after) {
  const keys = ["TaskDuration", "ScriptDuration", "RecalcStyleDuration", "LayoutDuration", "LayoutCount", "RecalcStyleCount"];
  return Object.fromEntries(keys.map((k) => [k, Math.round(((after[k] ?? 0) - (before[k] ?? 0)) * 1000) / (k.endsWith("Count") ? 1000 : 1)]));
}

// From an action on a paged table to the first frame that shows another text in `cell` (a selector
// of its first row's cell), measured in the page: "next" and "first" press the pager, anything else
// is typed whole into the field labelled `search`.
export function timeToFirstChange(page, { cell, search }, action) {
  return page.evaluate(
    ({ cell, search, action }) =>
      new Promise((resolve) => {
        const firstCell = () => document.querySelector(cell)?.textContent;
        const before = firstCell();
        const t0 = performance.now();
        if (action === "next") document.querySelector('[aria-label="Next page"]').click();
        else if (action === "first") document.querySelector('[aria-label="First page"]').click();
        else {
          const input = document.querySelector(`[aria-label="${search}"]`);
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, action);
          input.dispatchEvent(new Event("input", { bubbles: true }));
        }
        const check = () => {
          if (firstCell() !== before) requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(check);
        };
        check();
      }),
    { cell, search, action },
  );
}
