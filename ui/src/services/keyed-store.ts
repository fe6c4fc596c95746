import { useState, useSyncExternalStore } from "react";
import { onlyKeys, withEntries, withEntry, type PerProfile } from "./per-profile-map";

// One value per profile uuid or tracking id, held outside React so that a view of one key
// re-renders only when that key's value changes, however often the others do.
export class KeyedStore<V> {
  private current: PerProfile<V>;
  private listeners = new Set<() => void>();

  constructor(initial: PerProfile<V> = {}) {
    this.current = initial;
  }

  readonly subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  readonly getMap = (): PerProfile<V> => this.current;
  readonly get = (key: string): V | undefined => this.current[key];

  // An unchanged map notifies nobody.
  private publish(next: PerProfile<V>) {
    if (next === this.current) return;
    this.current = next;
    for (const fn of [...this.listeners]) fn();
  }

  readonly set = (key: string, value: V): void => {
    if (key in this.current && this.current[key] === value) return;
    this.publish(withEntry(this.current, key, value));
  };
  readonly update = (key: string, change: (previous: V | undefined) => V): void =>
    this.set(key, change(this.current[key]));
  // Adds or replaces the given entries and keeps the others.
  readonly merge = (entries: Iterable<readonly [string, V]>): void => {
    const list = [...entries].filter(([k, v]) => !(k in this.current) || this.current[k] !== v);
    if (list.length > 0) this.publish(withEntries(this.current, list));
  };
  // Keeps exactly the given entries.
  readonly replace = (entries: Iterable<readonly [string, V]>): void => this.publish(Object.fromEntries(entries));
  readonly retain = (keys: Iterable<string>): void => this.publish(onlyKeys(this.current, new Set(keys)));
}

// A store made once for the life of the calling component.
export function useKeyedStore<V>(initial?: PerProfile<V>): KeyedStore<V> {
  return useState(() => new KeyedStore<V>(initial))[0];
}

// The whole map: re-renders on every change.
export function useStoreMap<V>(store: KeyedStore<V>): PerProfile<V> {
  return useSyncExternalStore(store.subscribe, store.getMap, store.getMap);
}

// One key's value: re-renders only when that value changes.
export function useStoreEntry<V>(store: KeyedStore<V>, key: string | undefined): V | undefined {
  const read = () => (key === undefined ? undefined : store.get(key));
  return useSyncExternalStore(store.subscribe, read, read);
}

// One value held outside React, for state that pure functions move from one form to the next.
export class ValueStore<T> {
  private listeners = new Set<() => void>();
  constructor(private current: T) {}
  readonly subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  readonly get = (): T => this.current;
  readonly update = (change: (previous: T) => T): void => {
    const next = change(this.current);
    if (next === this.current) return;
    this.current = next;
    for (const fn of [...this.listeners]) fn();
  };
}

// A part of a value store's value, compared by identity: re-renders only when that part changes.
export function useStoreSelection<T, S>(store: ValueStore<T>, select: (value: T) => S): S {
  const read = () => select(store.get());
  return useSyncExternalStore(store.subscribe, read, read);
}
