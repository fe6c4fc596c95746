import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

export interface UnsavedChangesValue {
  hasUnsavedChanges: boolean;
  isLoading: boolean;
  setUnsavedChangesState: (hasChanges: boolean, loading?: boolean) => void;
}

const OUTSIDE: UnsavedChangesValue = { hasUnsavedChanges: false, isLoading: false, setUnsavedChangesState: () => undefined };

const UnsavedChangesContext = createContext<UnsavedChangesValue>(OUTSIDE);
UnsavedChangesContext.displayName = "UnsavedChangesProvider";

// Outside the provider nothing is unsaved and nothing loads.
export function useUnsavedChanges(): UnsavedChangesValue {
  return useContext(UnsavedChangesContext);
}

export const UNSAVED_DEBOUNCE_MS = 50;

// The configuration page's unsaved-edits and loading flags, which lock the menu. A report that
// moves the loading flag is taken at once; any other flickers while a form settles, so it is taken
// once it has held for a moment.
export function UnsavedChangesProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState({ hasUnsavedChanges: false, isLoading: false });
  const loadingNow = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const setUnsavedChangesState = useCallback((hasChanges: boolean, loading?: boolean) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const apply = () => {
      const isLoading = typeof loading === "boolean" ? loading : loadingNow.current;
      loadingNow.current = isLoading;
      setState((s) => (s.hasUnsavedChanges === hasChanges && s.isLoading === isLoading ? s : { hasUnsavedChanges: hasChanges, isLoading }));
    };
    if (typeof loading === "boolean" && loading !== loadingNow.current) {
      apply();
      return;
    }
    timer.current = setTimeout(() => {
      timer.current = null;
      apply();
    }, UNSAVED_DEBOUNCE_MS);
  }, []);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const value = useMemo(() => ({ ...state, setUnsavedChangesState }), [state, setUnsavedChangesState]);
  return <UnsavedChangesContext.Provider value={value}>{children}</UnsavedChangesContext.Provider>;
}
