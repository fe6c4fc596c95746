// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DashboardServices } from "../../../test-support/dashboard-services";
import type { ServerStatusInfo } from "../../../shell/contract";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { toPageProfile } from "../../../services/profile-record";
import { INI_CATALOGUE } from "../catalogue";
import { CommandLineProvider, useCommandLine, type CommandLineService } from "../commandline/CommandLineProvider";
import { IniProvider, useIni, type IniService } from "../IniProvider";
import { ServerSettingsSection } from "./ServerSettingsSection";

const WAIT = { timeout: 10_000 };
const BACKEND_PROFILE = build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/a", tracking_id: "t-1" });
const PROFILE = toPageProfile(BACKEND_PROFILE);

let ini: IniService | undefined;
let cmd: CommandLineService | undefined;
function SectionProbe() {
  ini = useIni();
  cmd = useCommandLine();
  return null;
}

const arg = (name: string, enabled: boolean, value: string | null, has_value = true) => build.commandLineArgument({ name, enabled, value, arg_type: "dash", has_value });

function backEnd(status: ServerStatusInfo["status"] = "Offline") {
  return new FakeBackend()
    .on("list_profiles", () => [BACKEND_PROFILE])
    .on("register_server_status", () => null)
    .on("get_all_server_statuses", () => ({ "t-1": build.serverStatus({ tracking_id: "t-1", profile_name: "Alpha", status, last_updated: 1 }) }))
    .on("refresh_server_status", () => status)
    .on("read_ini_files_raw", () => ({
      game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: { ServerPlatform: ["PC"] } }] },
      game_ini: { content: "", sections: [] },
    }))
    .on("read_cmdline_config", () =>
      build.commandLine({
        map_argument: "TheIsland_WP",
        arguments: [{ ...arg("Port", true, "7777"), arg_type: "question" }, arg("MULTIHOME", false, null), arg("MaxNumOfSaveBackups", false, null), arg("mods", false, null)],
      }),
    )
    .on("get_all_maps", () => [])
    .on("get_all_profiles_ports", () => [
      { uuid: "p-1", name: "Alpha", install_path: "/srv/a", port: 7777, rcon_port: 27020, staging_rcon_port: 27020 },
      { uuid: "p-2", name: "Beta", install_path: "/srv/b", port: 7777, rcon_port: 27030, staging_rcon_port: 27020 },
    ])
    .on("get_bindable_ips_detailed", () => [{ ip: "192.168.1.199", label: "192.168.1.199 (eth0)" }]);
}

async function mountSection(be: FakeBackend) {
  be.install();
  render(
    <DashboardServices>
      <IniProvider installPath="/srv/a" catalogue={INI_CATALOGUE}>
        <CommandLineProvider installPath="/srv/a">
          <SectionProbe />
          <ServerSettingsSection profile={PROFILE} />
        </CommandLineProvider>
      </IniProvider>
    </DashboardServices>,
  );
  await waitFor(() => expect(ini?.isLoaded && cmd?.config).toBeTruthy(), WAIT);
}

const field = (id: string) => document.querySelector<HTMLInputElement>(`input[data-setting-id="${id}"], button[data-setting-id="${id}"]`)!;
const gus = (key: string) => ini!.getSetting("GameUserSettings", "ServerSettings", key);

describe("Server Settings section", () => {
  beforeEach(() => {
    ini = undefined;
    cmd = undefined;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("names the other profile on a shared port and a staged RCON clash", async () => {
    await mountSection(backEnd());
    await waitFor(() => expect(document.querySelector('[data-clash="port"]')).not.toBeNull(), WAIT);
    expect(document.querySelector('[data-clash="port"]')!.getAttribute("title")).toBe("Port conflict detected!\nThis port is already used by:\n• Beta (Live)");
    expect(document.querySelector('[data-clash="rconPort"]')!.getAttribute("title")).toContain("• Beta (Staged)");
    expect((screen.getByLabelText("Raw Port") as HTMLInputElement).value).toBe("7778");
    // Typing the default into an absent key records nothing.
    expect(field("rconPort").value).toBe("27020");
    fireEvent.change(field("rconPort"), { target: { value: "27020" } });
    expect(ini!.hasUnsavedChanges).toBe(false);
  });

  it("keeps the multihome flag with the address and platforms as joined codes", async () => {
    await mountSection(backEnd());
    const multihome = () => cmd!.getArgument("MULTIHOME");
    for (const [address, on] of [["192.168.1.199", true], ["0.0.0.0", false]] as const) {
      fireEvent.click(field("multiHomeIp"));
      const search = screen.getByLabelText("Search Multihome IP");
      fireEvent.change(search, { target: { value: address } });
      fireEvent.keyDown(search, { key: "Enter" });
      await waitFor(() => expect(multihome()?.enabled).toBe(on));
      await waitFor(() => expect(ini!.getBooleanSetting("GameUserSettings", "/MultiHome", "MultiHome")).toBe(on));
    }
    for (const label of ["PS5", "Xbox", "Windows"]) fireEvent.click(screen.getByLabelText(label));
    expect(gus("ServerPlatform")).toBe("ALL");
    fireEvent.click(screen.getByLabelText("Xbox"));
    expect(gus("ServerPlatform")).toBe("PC+PS5+WINGDK");
  });

  it("records typed numbers outside a slider's range and decimals typed into its box", async () => {
    await mountSection(backEnd());
    fireEvent.click(screen.getByRole("checkbox", { name: "Enable Max Save Backups" }));
    await waitFor(() => expect(cmd!.getArgument("MaxNumOfSaveBackups")?.enabled).toBe(true));
    fireEvent.change(screen.getByLabelText("Max Save Backups value"), { target: { value: "250" } });
    expect(cmd!.getArgument("MaxNumOfSaveBackups")?.value).toBe("250");
    expect(field("maxNumOfSaveBackups").value).toBe("100");
    const afk = screen.getByLabelText("AFK Kick Threshold value");
    for (const t of ["0", "0.", "0.25"]) fireEvent.change(afk, { target: { value: t } });
    expect(gus("EnableAFKKickPlayerCountPercent")).toBe("0.25");
  });

  it("generates a password of 16 letters and digits", async () => {
    await mountSection(backEnd());
    act(() => screen.getAllByRole("button", { name: "Generate password" })[0].click());
    expect(field("serverPassword").value).toMatch(/^[A-Za-z0-9]{16}$/);
  });

  it("locks the ports, admin password and multihome while the server runs", async () => {
    await mountSection(backEnd("Online"));
    await waitFor(() => expect(field("port").disabled).toBe(true), WAIT);
    expect([field("rconPort"), field("serverAdminPassword"), field("multiHomeIp")].map((e) => e.disabled)).toEqual([true, true, true]);
    expect(field("sessionName").disabled).toBe(false);
  });
});
