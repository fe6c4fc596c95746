import { useEffect, useMemo } from "react";
import { useIni } from "../IniProvider";
import { useConfigSearch } from "./ConfigSearchProvider";
import { TAB_REGISTRIES } from "./registries";
import { customIniItems } from "./search-model";

// Registers every tab's fixed entries once, when the page opens.
export function RegistrySearchRegistrar() {
  const { registerSearchableItems } = useConfigSearch();
  useEffect(() => {
    registerSearchableItems(TAB_REGISTRIES.flat());
  }, [registerSearchableItems]);
  return null;
}

// Keeps the custom-INI items in step with the working INI files: each change of the sections
// takes away the previous set and registers the new one.
export function CustomIniSearchRegistrar() {
  const { iniContent } = useIni();
  const { registerSearchableItems, unregisterSearchableItems } = useConfigSearch();
  const fresh = useMemo(() => customIniItems(iniContent), [iniContent]);
  // An edit of a value the items do not show leaves them as they were, so typing in a field does
  // not register them all again.
  const signature = fresh.map((i) => `${i.id}\u0000${i.description ?? ""}`).join("\u0001");
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const items = useMemo(() => fresh, [signature]);
  useEffect(() => {
    registerSearchableItems(items);
    return () => unregisterSearchableItems(items.map((i) => i.id));
  }, [items, registerSearchableItems, unregisterSearchableItems]);
  return null;
}
