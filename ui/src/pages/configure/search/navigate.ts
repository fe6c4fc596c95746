// The way to a found setting: switch the tab, open the section, find the setting's element,
// scroll it into view and make it pulse. Timers and the document are passed in, so a test drives
// every step with fake timers.
import {
  customKeySectionRow,
  navigationDelays,
  PULSE_MS,
  SCROLL_DELAY_MS,
  SCROLL_OFFSET_PX,
  SECTION_ROW_WAIT_MS,
  type NavigationTarget,
} from "./search-model";

export const HIGHLIGHT_CLASS = "search-highlight-pulse";

export interface NavigationEnv {
  currentTab: string;
  setTab: (tab: string) => void;
  root: Document | HTMLElement;
  // The page's own scrolling area, when it has one; else the element's nearest scrolling parent.
  contentArea?: () => HTMLElement | null;
  setTimer?: (fn: () => void, ms: number) => unknown;
}

const attr = (v: string) => (typeof CSS !== "undefined" && CSS.escape ? CSS.escape(v) : v.replace(/["\\]/g, "\\$&"));

export function findSettingElement(root: Document | HTMLElement, id: string): HTMLElement | null {
  const byId = root instanceof Document ? root.getElementById(id) : root.querySelector<HTMLElement>(`[id="${attr(id)}"]`);
  return byId ?? root.querySelector<HTMLElement>(`[data-setting-id="${attr(id)}"]`);
}

// Opens the section whose header carries the value, when it is not open already; the click goes
// to the header's own toggle.
export function openSection(root: Document | HTMLElement, value: string): void {
  const header = root.querySelector<HTMLElement>(`[data-accordion-value="${attr(value)}"]`);
  if (!header) return;
  if (header.closest("[data-state]")?.getAttribute("data-state") === "open") return;
  const toggle = header.matches("button") ? header : (header.querySelector<HTMLElement>("button[aria-expanded]") ?? header);
  toggle.click();
}

function scrollingParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const style = getComputedStyle(p);
    if (/(auto|scroll)/.test(style.overflowY) && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

function scrollToElement(el: HTMLElement, area: HTMLElement | null): void {
  const scroller = area && area.scrollHeight > area.clientHeight ? area : scrollingParent(el);
  if (!scroller) {
    el.scrollIntoView?.({ behavior: "smooth", block: "start" });
    return;
  }
  const top = scroller.scrollTop + el.getBoundingClientRect().top - scroller.getBoundingClientRect().top - SCROLL_OFFSET_PX;
  scroller.scrollTo?.({ top, behavior: "smooth" });
}

export function navigateToSetting(target: NavigationTarget, env: NavigationEnv): void {
  const later = env.setTimer ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const tabChanged = target.tab !== env.currentTab;
  if (tabChanged) env.setTab(target.tab);
  const delays = navigationDelays(target, tabChanged);
  if (delays.accordion !== null && target.accordionValue) {
    const value = target.accordionValue;
    later(() => openSection(env.root, value), delays.accordion);
  }
  if (delays.element === null || !target.id) return;
  const id = target.id;

  const highlight = (el: HTMLElement) =>
    later(() => {
      scrollToElement(el, env.contentArea?.() ?? null);
      el.classList.add(HIGHLIGHT_CLASS);
      later(() => el.classList.remove(HIGHLIGHT_CLASS), PULSE_MS);
    }, SCROLL_DELAY_MS);

  later(() => {
    const el = findSettingElement(env.root, id);
    if (el) return void highlight(el);
    const row = customKeySectionRow(id);
    const rowElement = row ? env.root.querySelector<HTMLElement>(`[data-setting-id="${attr(row)}"]`) : null;
    if (!rowElement) return;
    rowElement.click();
    later(() => {
      const again = findSettingElement(env.root, id);
      if (again) highlight(again);
    }, SECTION_ROW_WAIT_MS);
  }, delays.element);
}
