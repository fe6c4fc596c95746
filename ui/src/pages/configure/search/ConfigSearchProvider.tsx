import { useCallback, useMemo, useState, type ReactNode } from "react";
import { serviceContext } from "../../../services/context";
import { filteredItems, withItem, withItems, withoutItems, type SearchableItem } from "./search-model";

export interface ConfigSearchService {
  searchTerm: string;
  // Registration order, one item per id.
  items: ReadonlyMap<string, SearchableItem>;
  isSearchOpen: boolean;
  filteredItems: SearchableItem[];
  registerSearchableItem: (item: SearchableItem) => void;
  // Many at once, in order, as if registered one by one.
  registerSearchableItems: (items: readonly SearchableItem[]) => void;
  unregisterSearchableItem: (id: string) => void;
  unregisterSearchableItems: (ids: readonly string[]) => void;
  setSearchTerm: (term: string) => void;
  clearSearch: () => void;
  setIsSearchOpen: (open: boolean) => void;
}

const [ConfigSearchContext, useConfigSearch] = serviceContext<ConfigSearchService>("useConfigSearch", "ConfigSearchProvider");
export { useConfigSearch };

// The page's searchable settings and the palette's state.
export function ConfigSearchProvider({ children }: { children: ReactNode }) {
  const [items, setItems] = useState<ReadonlyMap<string, SearchableItem>>(() => new Map());
  const [searchTerm, setSearchTerm] = useState("");
  const [isSearchOpen, setIsSearchOpen] = useState(false);

  const registerSearchableItem = useCallback((item: SearchableItem) => setItems((now) => withItem(now, item)), []);
  const registerSearchableItems = useCallback((added: readonly SearchableItem[]) => setItems((now) => withItems(now, added)), []);
  const unregisterSearchableItem = useCallback((id: string) => setItems((now) => (now.has(id) ? withoutItems(now, [id]) : now)), []);
  const unregisterSearchableItems = useCallback((ids: readonly string[]) => setItems((now) => withoutItems(now, ids)), []);
  const clearSearch = useCallback(() => {
    setSearchTerm("");
    setIsSearchOpen(false);
  }, []);

  const matches = useMemo(() => filteredItems(items.values(), searchTerm), [items, searchTerm]);
  const value = useMemo(
    () => ({
      searchTerm,
      items,
      isSearchOpen,
      filteredItems: matches,
      registerSearchableItem,
      registerSearchableItems,
      unregisterSearchableItem,
      unregisterSearchableItems,
      setSearchTerm,
      clearSearch,
      setIsSearchOpen,
    }),
    [searchTerm, items, isSearchOpen, matches, registerSearchableItem, registerSearchableItems, unregisterSearchableItem, unregisterSearchableItems, clearSearch],
  );
  return <ConfigSearchContext.Provider value={value}>{children}</ConfigSearchContext.Provider>;
}
