// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend, type Handler } from "../test-support/fake-backend";
import { ELEVATION_FAILED_TITLE, ELEVATION_QUESTION_TITLE } from "./admin-elevation";
import { AdminElevationProvider, useAdminElevation } from "./AdminElevationProvider";

const wrapper = ({ children }: { children: ReactNode }) => <AdminElevationProvider>{children}</AdminElevationProvider>;

function backend(answers: boolean[], elevation: Handler<"request_admin_elevation">) {
  return new FakeBackend()
    .on("check_admin_privileges", () => ({ is_elevated: false, can_request_elevation: true, current_user: "ops" }))
    .on("check_elevation_requirement", () => true)
    .on("is_elevated_instance", () => false)
    .on("plugin:dialog|ask", () => answers.shift() ?? false)
    .on("request_admin_elevation", elevation)
    .install();
}

describe("the elevation service", () => {
  afterEach(cleanupPage);

  it("checks once at mount and asks before it requests elevation", async () => {
    const b = backend([false, true], () => ({ success: true, error_message: null }));
    const { result } = renderHook(() => useAdminElevation(), { wrapper });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    await waitFor(() => expect(result.current.requiresElevation).toBe(true));
    expect(result.current.isElevated).toBe(false);
    expect(result.current.canRequestElevation).toBe(true);
    expect(b.callsOf("check_admin_privileges")).toHaveLength(1);

    // Declined: nothing is requested.
    expect(await act(() => result.current.requestElevationWithDialog())).toBe(false);
    expect(b.callsOf("request_admin_elevation")).toHaveLength(0);
    expect(await act(() => result.current.requestElevationWithDialog())).toBe(true);
    expect(b.callsOf("request_admin_elevation")).toHaveLength(1);
    const [question] = b.callsOf("plugin:dialog|ask");
    expect(question).toMatchObject({ title: ELEVATION_QUESTION_TITLE, kind: "warning" });
    expect(question.message).toContain("• Firewall rule updates\n\nWould you like to restart");
  });

  it("reports a refused elevation with the back end's message, and a failed call as its error", async () => {
    const b = backend([true, true], () => ({ success: false, error_message: "Access denied - User cancelled UAC prompt or insufficient privileges" }));
    const { result } = renderHook(() => useAdminElevation(), { wrapper });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(await act(() => result.current.requestElevationWithDialog())).toBe(false);
    expect(b.callsOf("plugin:dialog|ask")[1]).toMatchObject({
      title: ELEVATION_FAILED_TITLE,
      kind: "error",
      message:
        "Failed to request administrator privileges:\nAccess denied - User cancelled UAC prompt or insufficient privileges\nPlease try running the application as administrator manually.",
    });

    b.on("request_admin_elevation", () => {
      throw new Error("Failed to get current directory: gone");
    });
    const r = await act(() => result.current.requestElevation());
    expect(r).toEqual({ success: false, error_message: "Failed to request elevation: Failed to get current directory: gone" });
    expect(result.current.error).toBe("Failed to request elevation: Failed to get current directory: gone");
  });

  it("leaves no status when the check fails", async () => {
    new FakeBackend()
      .on("check_admin_privileges", () => {
        throw new Error("Failed to get token information");
      })
      .install();
    const { result } = renderHook(() => useAdminElevation(), { wrapper });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.uacStatus).toBeNull();
    expect(result.current.error).toBe("Failed to check admin privileges: Failed to get token information");
    expect(result.current.requiresElevation).toBe(false);
  });
});
