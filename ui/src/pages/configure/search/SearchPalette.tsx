import * as Dialog from "@radix-ui/react-dialog";
import { Command } from "cmdk";
import { Archive, Boxes, Cpu, Globe, Home, Layers, Leaf, Loader2, Network, PawPrint, Scale, Search, Settings, User, X, type LucideIcon } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { dialogClosed, dialogOpened } from "../../../controls/dialog-count";
import { useConfigSearch } from "./ConfigSearchProvider";
import { groupByTab, TERM_DELAY_MS, type NavigationTarget, type SearchableItem } from "./search-model";
import "./search.css";

const TAB_ICONS: Record<string, LucideIcon> = {
  general: Settings,
  rules: Scale,
  player: User,
  dino: PawPrint,
  environment: Leaf,
  structures: Home,
  cluster: Network,
  overrides: Layers,
  mods: Boxes,
  arkapi: Cpu,
  backup: Archive,
};

export const START_TYPING = "Start typing to search settings...";
export const NOTHING_FOUND = "No settings found.";

function isPaletteKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "k";
}

// Enter and Space on the palette's own buttons press them; the list must not also take them as
// the choice of its selected result.
function keepKeyToButton(e: ReactKeyboardEvent) {
  if (e.key === "Enter" || e.key === " ") e.stopPropagation();
}

const ResultItem = memo(function ResultItem({ item, onChoose }: { item: SearchableItem; onChoose: (item: SearchableItem) => void }) {
  const Icon = TAB_ICONS[item.tab] ?? Globe;
  return (
    <Command.Item value={item.id} className="search-result" onSelect={() => onChoose(item)}>
      <Icon size={16} className="search-result-icon" aria-hidden="true" />
      <div className="search-result-text">
        <span className="search-result-label">{item.label}</span>
        {item.description && <span className="search-result-description">{item.description}</span>}
        <span className="search-result-section">in {item.section}</span>
      </div>
    </Command.Item>
  );
});

const Results = memo(function Results({ items, onChoose }: { items: SearchableItem[]; onChoose: (item: SearchableItem) => void }) {
  const groups = useMemo(() => groupByTab(items), [items]);
  return (
    <>
      {groups.map((g) => (
        <Command.Group key={g.tab} heading={g.heading} className="search-group">
          {g.items.map((item) => (
            <ResultItem key={item.id} item={item} onChoose={onChoose} />
          ))}
        </Command.Group>
      ))}
    </>
  );
});

// The settings search dialog: Ctrl+K (or Cmd+K) anywhere on the page opens and closes it; the
// term reaches the search a short while after the last keystroke.
export function SearchPalette({ onNavigate }: { onNavigate: (target: NavigationTarget) => void }) {
  const { isSearchOpen, setIsSearchOpen, searchTerm, setSearchTerm, clearSearch, filteredItems } = useConfigSearch();
  const [text, setText] = useState("");

  const close = useCallback(() => {
    clearSearch();
    setText("");
  }, [clearSearch]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isPaletteKey(e)) return;
      e.preventDefault();
      if (isSearchOpen) close();
      else setIsSearchOpen(true);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [isSearchOpen, close, setIsSearchOpen]);

  useEffect(() => {
    if (!isSearchOpen) return;
    setText(searchTerm);
    dialogOpened();
    return () => dialogClosed();
    // The term is taken over only when the palette opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isSearchOpen]);

  useEffect(() => {
    if (!isSearchOpen || text === searchTerm) return;
    const timer = setTimeout(() => setSearchTerm(text), TERM_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isSearchOpen, text, searchTerm, setSearchTerm]);

  const awaiting = useRef(false);
  awaiting.current = text !== searchTerm;
  const choose = useCallback(
    (item: SearchableItem) => {
      // Enter while a term is awaited would pick from the hidden results of the one before.
      if (awaiting.current) return;
      onNavigate({ tab: item.tab, id: item.id, accordionValue: item.accordionValue });
      close();
    },
    [onNavigate, close],
  );

  const inputRef = useRef<HTMLInputElement>(null);
  const clearText = () => {
    setText("");
    setSearchTerm("");
    inputRef.current?.focus();
  };

  const waiting = text !== searchTerm;
  // The results of the last term stay drawn but hidden while the next is awaited: a keystroke then
  // costs no more than the input and the status line, however long the list.
  const status = waiting ? (
    <Command.Loading label="Searching">
      <div className="search-status" role="status">
        <Loader2 size={16} className="spin" aria-hidden="true" /> Searching...
      </div>
    </Command.Loading>
  ) : filteredItems.length === 0 ? (
    <div className="search-status" role="status">
      {searchTerm.trim() ? NOTHING_FOUND : START_TYPING}
    </div>
  ) : null;

  return (
    <Dialog.Root open={isSearchOpen} onOpenChange={(open) => (open ? setIsSearchOpen(true) : close())}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay search-overlay" />
        <Dialog.Content className="search-palette" aria-describedby={undefined} data-testid="search-palette">
          <Dialog.Title className="sr-only">Search Settings</Dialog.Title>
          <Command shouldFilter={false} label="Search Settings" loop>
            <div className="search-input-row">
              <Search size={16} className="search-input-icon" aria-hidden="true" />
              <Command.Input ref={inputRef} className="search-input" value={text} onValueChange={setText} placeholder="Search settings..." aria-label="Search settings" />
              {text !== "" && (
                <button type="button" className="button button-ghost icon-button" title="Clear search" aria-label="Clear search" onClick={clearText} onKeyDown={keepKeyToButton}>
                  <X size={14} />
                </button>
              )}
              <Dialog.Close className="search-esc" title="Close search palette" onKeyDown={keepKeyToButton}>
                ESC<span className="sr-only"> Close search palette</span>
              </Dialog.Close>
            </div>
            <Command.List className="search-results" label="Settings found">
              {status}
              <div hidden={waiting}>
                <Results items={filteredItems} onChoose={choose} />
              </div>
            </Command.List>
          </Command>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
