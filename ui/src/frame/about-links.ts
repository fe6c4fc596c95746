import { DOCUMENTATION_URL } from "./app-context";
import { COMMUNITY_SUPPORT_URL } from "./first-run/links";

const REPOSITORY_URL = DOCUMENTATION_URL.replace(/#.*$/, "");

export interface ResourceLink {
  title: string;
  subtitle: string;
  href: string;
}

// The About dialog's tiles; each opens in the operator's browser.
export const RESOURCE_LINKS: readonly ResourceLink[] = [
  { title: "Official Site", subtitle: new URL(REPOSITORY_URL).hostname, href: REPOSITORY_URL },
  { title: "GitHub", subtitle: "Releases & Changelog", href: `${REPOSITORY_URL}/releases` },
  { title: "Documentation", subtitle: "Guides & Wiki", href: DOCUMENTATION_URL },
  { title: "Discord", subtitle: "Join Community", href: COMMUNITY_SUPPORT_URL },
];
