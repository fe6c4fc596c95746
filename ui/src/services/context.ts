import { createContext, useContext, type Context } from "react";

// A service context whose access function fails loudly outside its provider.
export function serviceContext<T>(hookName: string, providerName: string): [Context<T | null>, () => T] {
  const ctx = createContext<T | null>(null);
  ctx.displayName = providerName;
  const use = (): T => {
    const value = useContext(ctx);
    if (value === null) throw new Error(`${hookName} must be used within a ${providerName}`);
    return value;
  };
  return [ctx, use];
}
