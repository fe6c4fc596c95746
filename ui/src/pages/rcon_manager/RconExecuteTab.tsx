import { useCallback, useEffect, useMemo, useState, type KeyboardEvent } from "react";
import { toast } from "sonner";
import { useGlobalRconConnectivity } from "../../services/GlobalRconConnectivityProvider";
import { useGlobalServerStatus } from "../../services/GlobalServerStatusProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import { tryInvoke } from "../../services/try-invoke";
import { call, errorText, type ArgsOf } from "../../shell";
import { type InstalledServer, listOf, type ServerGroup } from "../../services/installed-servers";
import { singleBadge } from "./console-rules";
import { CommandScheduleDialog, type ScheduleChoice } from "./CommandScheduleDialog";
import { ExecutionDialog, type ExecutionPhase } from "./ExecutionDialog";
import {
  commandRows,
  playerOptions,
  poolOption,
  poolPickLine,
  poolRows,
  isPoolRun,
  recall,
  rememberCommand,
  type CommandPool,
  type PlayerOption,
  type ResultRow,
} from "./execute-rules";
import { HintRadios } from "../../controls/HintRadios";
import { PresetCommandsPanel, type PresetCommand } from "./PresetCommandsPanel";
import { counted } from "../../controls/counted";
import type { ExecuteCommandRequestInput } from "../../shell/contract";

type TargetType = "individual" | "group" | "broadcast";
const TARGETS: readonly (readonly [TargetType, string, string])[] = [
  ["individual", "Individual", "Pick exact servers and mix targets."],
  ["group", "Group", "Use saved server group membership."],
  ["broadcast", "Broadcast", "Send once to every configured server."],
];
const BADGE_CLASS: Record<string, string> = { Connected: "badge-green", Disconnected: "badge-red", Unknown: "badge-neutral", Offline: "badge-neutral" };

interface Execution {
  phase: ExecutionPhase;
  command: string;
  reach: string;
  rows: ResultRow[];
}

function useServerBadge(): (uuid: string) => string {
  const { profiles } = useProfileContext();
  const { getStatus } = useGlobalServerStatus();
  const { getConnectivity } = useGlobalRconConnectivity();
  return useCallback(
    (uuid: string) => {
      const id = profiles.find((p) => p.uuid === uuid)?.tracking_id;
      const status = id ? getStatus(id) : "Offline";
      return singleBadge({ name: "", running: status === "Online" || status === "Stopping", rcon: getConnectivity(uuid) }).text;
    },
    [profiles, getStatus, getConnectivity],
  );
}

export function RconExecuteTab({ servers, profiles, groups }: { servers: readonly InstalledServer[]; profiles: readonly InstalledServer[]; groups: readonly ServerGroup[] }) {
  const { refreshAllConnectivity } = useGlobalRconConnectivity();
  const badgeOf = useServerBadge();
  const [target, setTarget] = useState<TargetType>("individual");
  const [checked, setChecked] = useState<string[]>([]);
  const [groupId, setGroupId] = useState("");
  const [serverSearch, setServerSearch] = useState("");
  const [source, setSource] = useState<"single" | "pool">("single");
  const [command, setCommand] = useState("");
  const [recent, setRecent] = useState<string[]>([]);
  const [recentIndex, setRecentIndex] = useState(-1);
  const [poolId, setPoolId] = useState("");
  const [pools, setPools] = useState<CommandPool[]>([]);
  const [presets, setPresets] = useState<PresetCommand[]>([]);
  const [players, setPlayers] = useState<PlayerOption[]>([]);
  const [saveWorld, setSaveWorld] = useState(true);
  const [execution, setExecution] = useState<Execution | null>(null);
  const [scheduling, setScheduling] = useState(false);

  const names = useMemo(() => new Map(profiles.map((p) => [p.uuid, p.name])), [profiles]);
  const loadPresets = useCallback(async () => {
    setPresets(listOf(await tryInvoke("load preset commands", () => call("get_rcon_preset_commands", { includeSystem: true }), null)));
  }, []);
  useEffect(() => {
    void loadPresets();
    void tryInvoke("load command pools", () => call("get_rcon_command_pools", {}), null).then((r) => setPools(listOf(r)));
    void refreshAllConnectivity();
    void Promise.all([
      tryInvoke("load online players", () => call("get_all_detailed_player_info", {}), null),
      tryInvoke("load stored players", () => call("get_all_stored_players_command", {}), null),
    ]).then(([detailed, stored]) => setPlayers(playerOptions(listOf(detailed), Array.isArray(stored) ? stored : [])));
  }, [loadPresets, refreshAllConnectivity]);

  const group = groups.find((g) => String(g.id) === groupId);
  const pool = pools.find((p) => String(p.id) === poolId);
  const shownServers = servers.filter((s) => s.name.toLowerCase().includes(serverSearch.trim().toLowerCase()));
  const targetUuids = target === "individual" ? checked : target === "group" ? (group?.members ?? []) : null;
  const targetCount = targetUuids?.length ?? servers.length;
  const sourceReady = source === "single" ? command.trim() !== "" : pool !== undefined;
  const targetReady = target === "broadcast" || (target === "individual" ? checked.length > 0 : group !== undefined);
  const running = execution?.phase === "running";
  const scheduledText = source === "single" ? command.trim() : `[Pool] ${pool?.name ?? "Command Pool"}`;
  const schedule = async (choice: ScheduleChoice) => {
    const request = {
      command: scheduledText,
      target_type: target,
      profile_uuids: target === "individual" ? checked : null,
      server_group_id: target === "group" && group ? group.id : null,
      schedule_type: choice.type,
      schedule_value: choice.value,
      save_world_before_execute: choice.saveWorld,
      command_pool_id: source === "pool" && pool ? pool.id : null,
    } satisfies ArgsOf<"create_rcon_scheduled_command">["request"];
    const reply = await call("create_rcon_scheduled_command", { request }).catch(() => null);
    if (reply?.success !== true) {
      toast.error("Failed to schedule command");
      return;
    }
    toast.success("Command scheduled successfully");
    if (source === "single") setCommand("");
    setScheduling(false);
  };

  const chooseTarget = (t: TargetType) => {
    setTarget(t);
    if (t !== "group") setGroupId("");
    if (t !== "individual") setChecked([]);
  };
  const toggle = (uuid: string) => setChecked((c) => (c.includes(uuid) ? c.filter((u) => u !== uuid) : [...c, uuid]));

  const confirm = () => {
    if (source === "single" && !command.trim()) return void toast.error("Please enter a command");
    if (source === "pool" && !poolId) return void toast.error("Please select a command pool");
    if (target === "individual" && checked.length === 0) return void toast.error("Please select at least one server");
    if (target === "group" && !group) return void toast.error("Please select a server group");
    if (source === "pool" && !pool) return void toast.error("Selected pool not found");
    setSaveWorld(true);
    setExecution({
      phase: "confirm",
      command: source === "single" ? command.trim() : `[Pool] ${pool?.name}`,
      reach: source === "single" ? `This command will run on ${targetCount} server(s).` : `This pool will randomly select and execute commands on ${targetCount} server(s).`,
      rows: [],
    });
  };

  const runSingle = async (text: string) => {
    const uuids = targetUuids;
    const pending = (uuids ?? servers.map((s) => s.uuid)).map((uuid): ResultRow => ({ uuid, server: names.get(uuid) ?? uuid, status: "pending", response: "" }));
    setExecution((e) => e && { ...e, phase: "running", rows: pending });
    try {
      const request: ExecuteCommandRequestInput = { command: text, execution_type: null, save_world_before_execute: saveWorld };
      if (uuids) request.profile_uuids = uuids;
      const reply = await call("execute_rcon_manager_command", { request });
      setExecution((e) => e && { ...e, phase: "done", rows: commandRows(uuids, reply?.results, names) });
      if (reply?.success === true) {
        setRecent((r) => rememberCommand(r, text));
        setCommand("");
        setRecentIndex(-1);
      }
    } catch (err) {
      const message = errorText(err) || "Failed to execute command";
      setExecution((e) => e && { ...e, phase: "done", rows: pending.map((r) => ({ ...r, status: "failed", response: message })) });
    }
  };

  const runPool = async (chosen: CommandPool) => {
    setExecution((e) => e && { ...e, phase: "running", rows: [{ uuid: "", server: "Executing pool commands...", status: "pending", response: "" }] });
    try {
      const reply = await call("execute_rcon_command_pool", { request: { pool_id: chosen.id, profile_uuids: targetUuids, save_world_before_execute: saveWorld } });
      const run = isPoolRun(reply?.data) ? reply.data : {};
      const k = run.selected_commands?.length ?? 0;
      setExecution((e) => e && { ...e, phase: "done", command: `${chosen.name} (${k} command${k === 1 ? "" : "s"} selected)`, rows: poolRows(run.results, names) });
    } catch (err) {
      const message = errorText(err) || "Failed to execute command pool";
      setExecution((e) => e && { ...e, phase: "done", rows: [{ uuid: "", server: "Pool Execution", status: "failed", response: message }] });
    }
  };

  const execute = () => {
    if (source === "single") void runSingle(command.trim());
    else if (pool) void runPool(pool);
  };

  const onCommandKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      if (sourceReady && targetReady && !running) confirm();
      return;
    }
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    const next = recall(recent, recentIndex, e.key);
    if (!next) return;
    e.preventDefault();
    setRecentIndex(next.index);
    setCommand(next.text);
  };

  return (
    <div className="rcon-execute">
      <section className="rcon-card" aria-label="Execute Command">
        <div className="rcon-card-head">
          <h2 className="rcon-card-title">Execute Command</h2>
        </div>
        <HintRadios label="Target Type" caption="Target Type" name="target-type" className="rcon-choices" value={target} options={TARGETS} onChange={chooseTarget} />
        {target === "individual" && (
          <div className="rcon-targets">
            <div className="rcon-toolbar">
              <button type="button" className="button button-ghost button-small" onClick={() => setChecked(servers.map((s) => s.uuid))}>
                Select All
              </button>
              <button type="button" className="button button-ghost button-small" onClick={() => setChecked([])}>
                Clear All
              </button>
              <input className="input rcon-search" type="search" aria-label="Search servers" placeholder="Search servers..." value={serverSearch} onChange={(e) => setServerSearch(e.target.value)} />
              <span className="muted small" data-testid="selected-count">
                {checked.length} of {servers.length} selected
              </span>
            </div>
            <ul className="rcon-server-list">
              {shownServers.length === 0 && <li className="muted">{serverSearch.trim() ? "No servers match your search" : "No servers available"}</li>}
              {shownServers.map((s) => {
                const badge = badgeOf(s.uuid);
                return (
                  <li key={s.uuid}>
                    <label className="rcon-server-row">
                      <input type="checkbox" aria-label={s.name} checked={checked.includes(s.uuid)} onChange={() => toggle(s.uuid)} />
                      <span>{s.name}</span>
                      <span className={`badge ${BADGE_CLASS[badge]}`}>{badge}</span>
                    </label>
                  </li>
                );
              })}
            </ul>
          </div>
        )}
        {target === "group" && (
          <div className="rcon-field">
            <select className="input" aria-label="Server group" value={groupId} onChange={(e) => setGroupId(e.target.value)}>
              <option value="">Select a server group</option>
              {groups.map((g) => (
                <option key={g.id} value={String(g.id)}>
                  ● {g.name} ({counted(g.members.length, "server")})
                </option>
              ))}
            </select>
            {group && (
              <p className="muted small" data-testid="group-members">
                Selected group members: {group.members.map((u) => names.get(u) ?? u).join(", ")}
              </p>
            )}
          </div>
        )}
        <div role="radiogroup" aria-label="Command Source" className="rcon-choices">
          <span className="field-label">Command Source</span>
          <label className="rcon-choice">
            <input type="radio" name="command-source" checked={source === "single"} onChange={() => setSource("single")} /> Single Command
          </label>
          {pools.length > 0 && (
            <label className="rcon-choice">
              <input type="radio" name="command-source" checked={source === "pool"} onChange={() => setSource("pool")} /> Command Pool
            </label>
          )}
        </div>
        {source === "single" ? (
          <input
            className="input mono rcon-command-field"
            aria-label="RCON command"
            placeholder="Enter RCON command (e.g., SaveWorld, ListPlayers, Broadcast Hello World)"
            value={command}
            onChange={(e) => setCommand(e.target.value)}
            onKeyDown={onCommandKey}
          />
        ) : (
          <div className="rcon-field">
            <select className="input" aria-label="Command pool" value={poolId} onChange={(e) => setPoolId(e.target.value)}>
              <option value="">Select a command pool...</option>
              {pools.map((p) => (
                <option key={p.id} value={String(p.id)}>
                  {poolOption(p)}
                </option>
              ))}
            </select>
            {pool && (
              <div className="notice" data-testid="pool-details">
                {pool.description && <p>{pool.description}</p>}
                <p>{poolPickLine(pool)}</p>
                <ul>
                  {pool.items.map((it, i) => (
                    <li key={i} className="mono small">
                      {it.command}
                      {it.weight !== 1 && ` (weight: ${it.weight})`}
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </div>
        )}
        <div className="rcon-toolbar rcon-execute-buttons">
          <button type="button" className="button" disabled={!sourceReady || !targetReady || running} onClick={confirm}>
            {running ? "Executing..." : source === "single" ? "Execute" : "Execute Pool"}
          </button>
          <button type="button" className="button button-ghost" disabled={!sourceReady || !targetReady} onClick={() => setScheduling(true)}>
            Schedule
          </button>
        </div>
      </section>
      <CommandScheduleDialog open={scheduling} command={scheduledText} onSave={schedule} onClose={() => setScheduling(false)} />
      <PresetCommandsPanel presets={presets} players={players} onReload={() => void loadPresets()} onUse={(c) => setCommand(c)} />
      {execution && (
        <ExecutionDialog
          phase={execution.phase}
          command={execution.command}
          reach={execution.reach}
          saveWorld={saveWorld}
          onSaveWorldChange={setSaveWorld}
          rows={execution.rows}
          onExecute={execute}
          onClose={() => setExecution(null)}
        />
      )}
    </div>
  );
}
