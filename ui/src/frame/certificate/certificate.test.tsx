// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import type { CertificateStatus } from "../certificate-status";
import { checkBadge, checkStatusLabel, CHECK_INTERVAL_MS, DISMISSED_KEY, needsAction, noticeBadge, noticeInstalledText, shouldOpen } from "./certificate-rules";
import { CertificateCheckDialog } from "./CertificateCheckDialog";
import { CertificateNoticeDialog } from "./CertificateNoticeDialog";

const CERT_WAIT = { timeout: 5000 };
const certStatus = (present: boolean, tls: boolean, reachable: boolean): CertificateStatus => ({
  certificate_present: present,
  tls_success: tls,
  host_reachable: reachable,
  message: "Received HTTP 403 Forbidden",
  timestamp: "2026-12-19T10:00:00+00:00",
});

describe("certificate rules", () => {
  it.each([
    ["missing", certStatus(false, true, true), true],
    ["missing and offline", certStatus(false, false, false), true],
    ["handshake failed, endpoint answered", certStatus(true, false, true), true],
    ["handshake failed, endpoint offline", certStatus(true, false, false), false],
    ["trusted", certStatus(true, true, true), false],
    ["not checked", null, false],
  ])("needs action when %s: %s", (_n, s, action) => {
    expect(needsAction(s)).toBe(action);
  });

  const now = 1_000_000_000_000;
  it.each([
    ["no dismissal", null, false, true],
    ["a dismissal an hour ago", String(now - 3_600_000), false, false],
    ["a dismissal an hour ago, forced", String(now - 3_600_000), true, true],
    ["a dismissal of over 12 hours ago", String(now - CHECK_INTERVAL_MS - 1), false, true],
    ["a dismissal that is no number", "soon", false, true],
  ])("a missing root opens the dialog with %s: %s", (_n, dismissed, forced, opens) => {
    expect(shouldOpen(certStatus(false, true, true), forced, dismissed, now)).toBe(opens);
  });

  it("never opens without need, and names each state", () => {
    expect(shouldOpen(certStatus(true, true, true), true, null, now)).toBe(false);
    expect(checkBadge(true, false, null)).toBe("Checking…");
    expect(checkBadge(false, true, certStatus(true, true, true))).toBe("Check failed");
    expect(checkBadge(false, false, certStatus(true, true, true))).toBe("Certificate OK");
    expect(checkBadge(false, false, certStatus(false, true, true))).toBe("Action required");
    expect(noticeBadge(false, false, null)).toBe("Not checked");
    expect(noticeBadge(false, false, certStatus(true, true, true))).toBe("Trusted");
    expect(noticeBadge(false, false, certStatus(true, false, false))).toBe("Attention");
  });

  it.each([
    [{ installed_to_machine_store: true, installed_to_user_store: false, message: null }, "Amazon Root CA installed for all Windows users."],
    [
      { installed_to_machine_store: false, installed_to_user_store: true, message: null },
      "Amazon Root CA installed for the current Windows user. Restart as administrator for a system-wide install.",
    ],
    [{ installed_to_machine_store: true, installed_to_user_store: false, message: "note" }, "note"],
    [{ installed_to_machine_store: false, installed_to_user_store: false, message: null }, "Certificate installation completed."],
  ])("the notice reports %o as %s", (r, text) => {
    expect(noticeInstalledText(r)).toBe(text);
  });

  it("counts the locked check down in whole seconds", () => {
    expect(checkStatusLabel(now + 30_000, now)).toBe("Check status (30s)");
    expect(checkStatusLabel(now + 28_500, now)).toBe("Check status (29s)");
    expect(checkStatusLabel(now, now)).toBe("Check status");
  });
});

describe("certificate dialogs on the fake back end", () => {
  let backend: FakeBackend;
  let current: CertificateStatus;
  beforeEach(() => {
    current = certStatus(false, true, true);
    window.localStorage.clear();
    backend = new FakeBackend()
      .install()
      .on("check_aws_certificate_status", () => current)
      .on("install_aws_root_certificate", () => {
        current = certStatus(true, true, true);
        return { installed_to_machine_store: false, installed_to_user_store: true, message: null };
      });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("asks at start, fixes into the user store with the elevation note, and remembers a reminder", async () => {
    const { unmount } = render(
      <>
        <CertificateCheckDialog />
        <Toaster />
      </>,
    );
    await screen.findByText("Action required", {}, CERT_WAIT);
    screen.getByText("Missing");
    fireEvent.click(screen.getByRole("button", { name: "Fix automatically" }));
    await screen.findByText("Amazon Root CA installed for the current Windows user.", {}, CERT_WAIT);
    await screen.findByText("Certificate OK", {}, CERT_WAIT);
    screen.getByText(/^Installed in the current user store\. Restart the manager as administrator/);
    unmount();

    current = certStatus(false, true, true);
    const again = render(<CertificateCheckDialog />);
    fireEvent.click(await screen.findByRole("button", { name: "Remind me later" }, CERT_WAIT));
    await waitFor(() => expect(screen.queryByText("Action required")).toBeNull(), CERT_WAIT);
    expect(Number(window.localStorage.getItem(DISMISSED_KEY))).toBeGreaterThan(0);
    again.unmount();
    // Started again within 12 hours: the check runs, the dialog stays closed.
    render(<CertificateCheckDialog />);
    await waitFor(() => expect(backend.callsOf("check_aws_certificate_status").length).toBe(4), CERT_WAIT);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("the notice locks Check status for 30 seconds after each check", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      current = certStatus(true, false, false);
      render(<CertificateNoticeDialog open onOpenChange={() => undefined} />);
      const button = await screen.findByRole("button", { name: "Check status (30s)" }, CERT_WAIT);
      expect((button as HTMLButtonElement).disabled).toBe(true);
      screen.getByText("Attention");
      screen.getByText("Unable to reach sts.amazonaws.com. Check your internet connection or firewall, then try again.");
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1500);
      });
      screen.getByRole("button", { name: "Check status (29s)" });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(29_000);
      });
      fireEvent.click(screen.getByRole("button", { name: "Check status" }));
      await screen.findByRole("button", { name: "Check status (30s)" }, CERT_WAIT);
      expect(backend.callsOf("check_aws_certificate_status").length).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
