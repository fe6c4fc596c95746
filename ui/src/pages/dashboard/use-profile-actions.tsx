import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../../shell";
import { useProfileContext } from "../../services/ProfileProvider";
import { toPageProfile } from "../../services/profile-record";
import { ChangeInstallPathDialog } from "./ChangeInstallPathDialog";
import { DeleteProfileConfirmation } from "./DeleteProfileConfirmation";
import { RenameProfileDialog } from "./RenameProfileDialog";
import type { ServerCardModel } from "./use-server-card";

export const STATUS_RECHECK_MS = 1000;

const REFUSALS = {
  rename: ["Cannot rename profile", "Server must be offline to rename the profile"],
  move: ["Cannot change installation path", "Server must be offline to change the installation path"],
  delete: ["Cannot delete profile", "Server must be offline to delete the profile"],
} as const;

// Rename, move and delete of one card's profile: each refused with a toast unless the server is
// offline, and the dialogs they open.
export function useProfileActions(card: ServerCardModel) {
  const { deleteProfile, replaceProfile } = useProfileContext();
  const [renameOpen, setRenameOpen] = useState(false);
  const [moveOpen, setMoveOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const recheck = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(recheck.current), []);

  const { profile, canModify, refresh } = card;
  const guarded = useCallback(
    (kind: keyof typeof REFUSALS, go: () => void) => () => {
      if (!canModify) {
        const [title, description] = REFUSALS[kind];
        toast.error(title, { description });
        return;
      }
      go();
    },
    [canModify],
  );

  // The back end stored the new path: the list takes the stored record as it is now.
  const afterMove = useCallback(async () => {
    try {
      const fresh = ((await call("list_profiles")) ?? []).find((p) => p.uuid === profile.uuid);
      if (fresh) replaceProfile(toPageProfile(fresh));
    } catch (e) {
      console.error("Failed to reload the profile after its path changed:", e);
    }
    void refresh();
    clearTimeout(recheck.current);
    recheck.current = setTimeout(() => void refresh(), STATUS_RECHECK_MS);
  }, [profile.uuid, replaceProfile, refresh]);

  const confirmDelete = useCallback(async () => {
    if (!canModify) {
      const [title, description] = REFUSALS.delete;
      toast.error(title, { description });
      return;
    }
    await deleteProfile(profile.uuid);
  }, [canModify, deleteProfile, profile.uuid]);

  const dialogs = (
    <>
      <RenameProfileDialog profile={profile} open={renameOpen} onOpenChange={setRenameOpen} />
      <ChangeInstallPathDialog profile={profile} open={moveOpen} onOpenChange={setMoveOpen} onChanged={afterMove} />
      <DeleteProfileConfirmation profile={profile} open={deleteOpen} onOpenChange={setDeleteOpen} onConfirm={confirmDelete} />
    </>
  );
  return {
    rename: guarded("rename", () => setRenameOpen(true)),
    changePath: guarded("move", () => setMoveOpen(true)),
    remove: guarded("delete", () => setDeleteOpen(true)),
    dialogs,
  };
}
