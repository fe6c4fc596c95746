import { describe, expect, it, vi } from "vitest";
import { tryInvoke } from "./try-invoke";

describe("tryInvoke", () => {
  it("answers the reply of a call that succeeds, without logging", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const onError = vi.fn();
    await expect(tryInvoke("read", async () => ({ a: 1 }), null, onError)).resolves.toEqual({ a: 1 });
    await expect(tryInvoke("read", async () => null, "fallback")).resolves.toBeNull();
    expect(log).not.toHaveBeenCalled();
    expect(onError).not.toHaveBeenCalled();
    log.mockRestore();
  });

  it("logs a failure under its operation, hands it on and answers the fallback", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const onError = vi.fn();
    const failing = () => Promise.reject("Command check_arkapi_status not found");
    await expect(tryInvoke("check plugin framework status", failing, false, onError)).resolves.toBe(false);
    expect(log).toHaveBeenCalledWith("Failed to check plugin framework status:", "Command check_arkapi_status not found");
    expect(onError).toHaveBeenCalledWith("Command check_arkapi_status not found");
    // A throw before the promise exists counts as a failure too.
    await expect(tryInvoke("x", () => { throw new Error("boom"); }, 0)).resolves.toBe(0);
    log.mockRestore();
  });
});
