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

// One poll of `command` observed in the table `testId`: the mutations from before the request
// to five frames after its reply, the longest of the three frames after the reply and the median
// idle frame of the second before the request.
export function observePoll(page, testId, command) {
  return page.evaluate(
    ({ testId, command }) =>
      new Promise((resolve) => {
        const table = document.querySelector(`[data-testid="${testId}"]`);
        let mutations = 0;
        const mo = new MutationObserver((list) => (mutations += list.length));
        mo.observe(table, { subtree: true, childList: true, characterData: true, attributes: true });
        const frames = [];
        let reply = null;
        const po = new PerformanceObserver((list) => {
          for (const e of list.getEntries()) if (new URL(e.name).pathname === `/ipc/${command}`) reply = { start: e.startTime, end: e.responseEnd };
        });
        po.observe({ type: "resource", buffered: false });
        let last = performance.now();
        const tick = (t) => {
          frames.push({ at: t, gap: t - last });
          last = t;
          const after = reply ? frames.filter((f) => f.at > reply.end) : [];
          if (after.length < 5) return requestAnimationFrame(tick);
          mo.disconnect();
          po.disconnect();
          const idle = frames.filter((f) => f.at < reply.start && f.at > reply.start - 1000).map((f) => f.gap).sort((a, b) => a - b);
          resolve({ mutations, idleMs: idle[Math.floor(idle.length / 2)], pollMs: Math.max(...after.slice(0, 3).map((f) => f.gap)) });
        };
        requestAnimationFrame(tick);
      }),
    { testId, command },
  );
}
