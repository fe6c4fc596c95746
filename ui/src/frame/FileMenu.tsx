import * as Menu from "@radix-ui/react-dropdown-menu";
import { ChevronRight } from "lucide-react";
import { useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { toast } from "sonner";
import { call, errorText, openExternal } from "../shell";
import { DOCUMENTATION_URL } from "./app-context";
import {
  ARKAPI_ENTRIES,
  CERTIFICATE_NOTICE,
  INFO_ENTRIES,
  SETTINGS_ENTRIES,
  type MenuDialogEntry,
} from "./menu-entries";
import { OPEN_CERTIFICATE_NOTICE_EVENT } from "./menu-dialog";
import { useMenuLocked } from "./menu-lock";
import { canonicalPath, navigationEntries } from "./route-table";
import { useFirstTimeSetup } from "./first-run/FirstTimeSetupProvider";

async function openInstallFolder() {
  try {
    const path = await call("get_app_install_directory");
    await call("shell_open", { path });
  } catch (e) {
    console.error("Failed to open install folder:", e);
    toast.error(errorText(e));
  }
}

function DialogItem({ entry, enabled, onOpen }: { entry: MenuDialogEntry; enabled: boolean; onOpen: () => void }) {
  const available = entry.Dialog !== undefined;
  return (
    <Menu.Item
      className="menu-item"
      disabled={!enabled || !available}
      title={available ? undefined : "Not available yet"}
      onSelect={onOpen}
    >
      {entry.label}
    </Menu.Item>
  );
}

export function FileMenu() {
  const location = useLocation();
  const navigate = useNavigate();
  const path = canonicalPath(location.pathname);
  const locked = useMenuLocked(path);
  const setupComplete = useFirstTimeSetup().isSetupComplete;
  const [openDialog, setOpenDialog] = useState<string | null>(null);

  // The start-up certificate check opens the full notice without knowing where it lives.
  useEffect(() => {
    const open = () => setOpenDialog(CERTIFICATE_NOTICE);
    window.addEventListener(OPEN_CERTIFICATE_NOTICE_EVENT, open);
    return () => window.removeEventListener(OPEN_CERTIFICATE_NOTICE_EVENT, open);
  }, []);
  const all = [...SETTINGS_ENTRIES, ...ARKAPI_ENTRIES, ...INFO_ENTRIES];

  const submenu = (label: string, entries: readonly MenuDialogEntry[]) => (
    <Menu.Sub>
      <Menu.SubTrigger className="menu-item menu-subtrigger" disabled={!setupComplete}>
        {label}
        <ChevronRight size={14} />
      </Menu.SubTrigger>
      <Menu.Portal>
        <Menu.SubContent className="menu-content" sideOffset={4} data-passthrough-overlay>
          {entries.map((e) => (
            <DialogItem key={e.label} entry={e} enabled={setupComplete} onOpen={() => setOpenDialog(e.label)} />
          ))}
        </Menu.SubContent>
      </Menu.Portal>
    </Menu.Sub>
  );

  return (
    <>
      <Menu.Root modal={false}>
        <Menu.Trigger className="menu-button" disabled={locked} data-locked={locked ? "true" : undefined} aria-label="File">
          File
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content className="menu-content" align="start" sideOffset={4} data-passthrough-overlay>
            {submenu("Settings", SETTINGS_ENTRIES)}
            <Menu.Separator className="menu-separator" />
            {submenu("ArkAPI Helpers", ARKAPI_ENTRIES)}
            <Menu.Separator className="menu-separator" />
            {navigationEntries(path).map((r) => (
              <Menu.Item key={r.path} className="menu-item" onSelect={() => navigate(r.path)}>
                {r.menuLabel}
              </Menu.Item>
            ))}
            <Menu.Separator className="menu-separator" />
            <Menu.Item className="menu-item" onSelect={() => void openInstallFolder()}>
              Open Install Folder
            </Menu.Item>
            <Menu.Item className="menu-item" onSelect={() => void openExternal(DOCUMENTATION_URL)}>
              Documentation
            </Menu.Item>
            {INFO_ENTRIES.map((e) => (
              <DialogItem key={e.label} entry={e} enabled onOpen={() => setOpenDialog(e.label)} />
            ))}
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
      {all.map(({ label, Dialog }) =>
        Dialog ? (
          <Dialog key={label} open={openDialog === label} onOpenChange={(o) => setOpenDialog(o ? label : null)} />
        ) : null,
      )}
    </>
  );
}
