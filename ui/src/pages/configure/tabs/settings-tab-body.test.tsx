// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { DashboardServices } from "../../../test-support/dashboard-services";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { toPageProfile } from "../../../services/profile-record";
import { INI_CATALOGUE } from "../catalogue";
import { CommandLineProvider, useCommandLine, type CommandLineService } from "../commandline/CommandLineProvider";
import { IniProvider, useIni, type IniService } from "../IniProvider";
import { OLD_CONSOLE_REQUIRED_TIP, OLD_CONSOLE_TIP } from "./field-rules";
import { GeneralSettingsTab, RulesSettingsTab } from "./SettingsTabs";

const TAB_WAIT = { timeout: 10_000 };
const TAB_BACKEND_PROFILE = build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/a", tracking_id: "t-1" });
const TAB_PROFILE = toPageProfile(TAB_BACKEND_PROFILE);

let tabIni: IniService | undefined;
let tabCmd: CommandLineService | undefined;
function TabProbe() {
  tabIni = useIni();
  tabCmd = useCommandLine();
  return null;
}

// `frameworkInstalled` answers whether the plugin framework is there, or throws as a failed check does.
function tabBackEnd(frameworkInstalled: () => boolean) {
  // The General tab opens on the server's own settings, which read statuses, maps and ports.
  return new FakeBackend()
    .on("list_profiles", () => [TAB_BACKEND_PROFILE])
    .on("register_server_status", () => null)
    .on("get_all_server_statuses", () => ({}))
    .on("refresh_server_status", () => "Offline")
    .on("get_all_maps", () => [])
    .on("get_all_profiles_ports", () => [])
    .on("get_bindable_ips_detailed", () => [])
    .on("read_ini_files_raw", () => ({
      game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: { BadWordListURL: ['"https://example.com/bad.txt"'] } }] },
      game_ini: { content: "", sections: [{ name: "/Script/ShooterGame.ShooterGameMode", settings: { bDisablePhotoMode: ["TRUE"] } }] },
    }))
    .on("read_cmdline_config", () =>
      build.commandLine({
        map_argument: "TheIsland_WP",
        arguments: ["ServerRCONOutputTribeLogs", "servergamelogincludetribelogs", "OldConsole"].map((name) => build.commandLineArgument({ name, arg_type: "dash" })),
      }),
    )
    .on("check_arkapi_status", ({ installPath }) => ({ is_installed: frameworkInstalled(), version: null, install_path: installPath }))
    .on("check_and_configure_arkapi", () => true);
}

async function mountTab(be: FakeBackend, Tab: typeof RulesSettingsTab) {
  be.install();
  render(
    <DashboardServices>
      <IniProvider installPath="/srv/a" catalogue={INI_CATALOGUE}>
        <CommandLineProvider installPath="/srv/a">
          <TabProbe />
          <Tab profile={TAB_PROFILE} reloadAll={async () => undefined} />
        </CommandLineProvider>
      </IniProvider>
    </DashboardServices>,
  );
  await waitFor(() => expect(tabIni?.isLoaded && tabCmd?.config).toBeTruthy(), TAB_WAIT);
}

const tabField = (id: string) => document.querySelector<HTMLInputElement>(`input[data-setting-id="${id}"]`);

describe("settings tab body", () => {
  afterEach(() => cleanupPage());

  it("draws only the open sections' fields and marks each header with its item value", async () => {
    await mountTab(tabBackEnd(() => false), RulesSettingsTab);
    expect(screen.getByRole("heading", { name: "Rules Settings" })).toBeTruthy();
    expect(document.querySelectorAll("[data-accordion-value]")).toHaveLength(10);
    expect(tabField("serverHardcore")).not.toBeNull();
    expect(tabField("maxTribeLogs")).toBeNull();
    const tribe = screen.getByRole("button", { name: "Tribe Settings" });
    fireEvent.click(tribe);
    expect(tribe.getAttribute("aria-expanded")).toBe("true");
    expect(tabField("maxTribeLogs")).not.toBeNull();
    fireEvent.click(tribe);
    expect(tabField("maxTribeLogs")).toBeNull();
    // Stored as "TRUE": the flag reads in any letter case.
    expect(tabField("photoModeRangeLimit")!.disabled).toBe(true);
  });

  it("switches the server log's tribe logs on with the RCON output and holds them there", async () => {
    await mountTab(tabBackEnd(() => false), GeneralSettingsTab);
    fireEvent.click(screen.getByRole("button", { name: "Logging" }));
    fireEvent.click(tabField("serverRconOutputTribeLogs")!);
    await waitFor(() => expect(tabField("serverGameLogIncludeTribeLogs")!.checked).toBe(true));
    expect(tabField("serverGameLogIncludeTribeLogs")!.disabled).toBe(true);
    expect(tabCmd!.getArgument("servergamelogincludetribelogs")?.enabled).toBe(true);
  });

  it("shows the word-list address without its quotes and writes it back quoted", async () => {
    await mountTab(tabBackEnd(() => false), GeneralSettingsTab);
    fireEvent.click(screen.getByRole("button", { name: "Word Filtering" }));
    expect(tabField("badWordListUrl")!.value).toBe("https://example.com/bad.txt");
    fireEvent.change(tabField("badWordListUrl")!, { target: { value: "https://example.com/other.txt" } });
    expect(tabIni!.getSetting("GameUserSettings", "ServerSettings", "BadWordListURL")).toBe('"https://example.com/other.txt"');
    fireEvent.change(tabField("badWordListUrl")!, { target: { value: "" } });
    expect(tabIni!.getSetting("GameUserSettings", "ServerSettings", "BadWordListURL")).toBe("");
  });

  it.each([
    ["installed", () => true, true, OLD_CONSOLE_REQUIRED_TIP, 1],
    ["not installed", () => false, false, OLD_CONSOLE_TIP, 0],
    [
      "failing its check",
      () => {
        throw new Error("no such command");
      },
      false,
      OLD_CONSOLE_TIP,
      0,
    ],
  ])("holds the old console while the plugin framework is %s", async (_, status, disabled, tip, configured) => {
    const be = tabBackEnd(status);
    await mountTab(be, GeneralSettingsTab);
    fireEvent.click(screen.getByRole("button", { name: "Miscellaneous" }));
    // The shared status service asks too; every ask names this installation.
    await waitFor(() => expect(be.callsOf("check_arkapi_status").length).toBeGreaterThan(0));
    expect(new Set(be.callsOf("check_arkapi_status").map((a) => a.installPath))).toEqual(new Set(["/srv/a"]));
    await waitFor(() => expect(tabField("enableOldConsole")!.title).toBe(tip));
    expect(tabField("enableOldConsole")!.disabled).toBe(disabled);
    await waitFor(() => expect(be.callsOf("check_and_configure_arkapi")).toHaveLength(configured));
  });
});
