import { DOCUMENTATION_URL } from "../app-context";

// Outside addresses of the first-run setup; opened in the operator's browser, never fetched.
export const CURSEFORGE_CONSOLE_URL = "https://console.curseforge.com/#/api-keys";
export const GAME_WIKI_SERVER_CONFIG_URL = "https://ark.wiki.gg/wiki/Server_configuration";
export const SETUP_DOCUMENTATION_URL = DOCUMENTATION_URL;
// The project's own support channel until a community server is announced.
export const COMMUNITY_SUPPORT_URL = DOCUMENTATION_URL.replace(/#.*$/, "") + "/issues";
