// The replies whose JSON the back end builds by hand (a catalogue row's reply column), as the pages
// read them: the one place besides the generated contract (contract.ts) that the pages take the
// back end's shapes from.

import type * as C from "./contract";

export interface EosComponent {
  name: string;
  status: unknown;
}

export interface IniSection {
  name: string;
  settings: Record<string, string[]>;
}

export interface IniFile {
  content: string;
  sections: IniSection[];
}

export interface EosStatusRecord {
  status: unknown;
  updated_at?: string | number | null;
  last_checked?: string | number | null;
  fetch_error?: string | null;
  affected_components?: EosComponent[];
}

export interface IniFilesRaw {
  game_user_settings?: IniFile | null;
  game_ini?: IniFile | null;
}

// get_local_bridge_status.
export interface LocalBridgeStatus {
  plugin_installed: boolean;
  enabled: boolean;
  pipe_name: string | null;
  server_uuid: string | null;
}

// get_latest_local_bridge_release: the release as its host lists it, of which the pages read these.
export interface BridgeRelease {
  tag_name: string;
  body?: string | null;
}

// get_servers_with_local_bridge_plugin: the other servers whose folder holds the plugin, by name.
export interface BridgeServer {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  server_status: C.ServerStatusInfo["status"];
  plugin_version: string | null;
}

// update_local_bridge_plugin_multi: one per server.
export interface BridgeUpdateResult {
  profile_uuid: string;
  profile_name: string;
  success: boolean;
  used_arkapi_extension: boolean;
  error?: string | null;
}

// One server of get_all_player_info and get_all_detailed_player_info: who is online there, as
// last seen, or why that is not known.
export interface OnlineServerPlayers {
  profile_uuid: string;
  profile_name: string;
  players: { account_name: string | null; eosid: string; index: number; name: string }[];
  current_count: number;
  max_count: number;
  success: boolean;
  error: string | null;
}

// One server's answer in a run of RCON commands.
export interface RconServerReply {
  success?: boolean;
  response?: string | null;
  error?: string | null;
}

// execute_rcon_manager_command.
export interface RconExecution {
  success: boolean;
  results: Record<string, RconServerReply>;
}
