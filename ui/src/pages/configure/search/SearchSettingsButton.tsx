import * as Tooltip from "@radix-ui/react-tooltip";
import { Search } from "lucide-react";
import { useConfigSearch } from "./ConfigSearchProvider";

export const SEARCH_TOOLTIP = "Search for settings across all tabs (Ctrl+K)";

export function SearchSettingsButton() {
  const { setIsSearchOpen } = useConfigSearch();
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button type="button" className="button button-ghost search-settings-button" aria-keyshortcuts="Control+K" onClick={() => setIsSearchOpen(true)}>
          <Search size={14} aria-hidden="true" />
          <span className="search-settings-word">Search Settings</span>
          <span className="search-key-hint" aria-hidden="true">
            <kbd>Ctrl</kbd>
            <kbd>K</kbd>
          </span>
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={4}>
          {SEARCH_TOOLTIP}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
