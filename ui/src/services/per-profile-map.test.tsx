// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useKeyedStore, useStoreMap } from "./keyed-store";
import { onlyKeys } from "./per-profile-map";

describe("per-profile map", () => {
  afterEach(cleanup);

  it("drops the keys of removed profiles and answers the same object when none is removed", () => {
    const map = { a: 1, b: 2 };
    expect(onlyKeys(map, new Set(["a", "b", "c"]))).toBe(map);
    expect(onlyKeys(map, new Set(["b"]))).toEqual({ b: 2 });
  });

  it("keeps its change functions across renders and applies each change to the latest map", () => {
    const { result } = renderHook(() => {
      const store = useKeyedStore<number>({ a: 1 });
      return { store, map: useStoreMap(store) };
    });
    const first = result.current.store;
    act(() => {
      first.set("b", 2);
      first.update("a", (v) => (v ?? 0) + 10);
      first.update("new", (v) => (v === undefined ? -1 : v));
    });
    expect(result.current.map).toEqual({ a: 11, b: 2, new: -1 });
    expect(result.current.store.get("b")).toBe(2);
    for (const fn of ["set", "update", "merge", "replace", "retain"] as const)
      expect(result.current.store[fn]).toBe(first[fn]);

    act(() => first.merge([["b", 20], ["c", 3]]));
    expect(result.current.map).toEqual({ a: 11, b: 20, new: -1, c: 3 });
    act(() => first.retain(["a", "c"]));
    expect(result.current.map).toEqual({ a: 11, c: 3 });
    act(() => first.replace([["z", 9]]));
    expect(result.current.map).toEqual({ z: 9 });
  });

  it("does not re-render when retaining every present key", () => {
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      const store = useKeyedStore<number>({ a: 1 });
      useStoreMap(store);
      return store;
    });
    const before = renders;
    act(() => result.current.retain(["a", "gone"]));
    expect(renders).toBe(before);
  });
});
