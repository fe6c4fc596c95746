import { ClipboardPaste, Plus, RotateCcw, Trash2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import { copyText } from "../../../../controls/clipboard";
import { ConfirmDialog } from "../../../../controls/ConfirmDialog";
import { CopyButton, PasteDialog, SkeletonRows, WindowedRows } from "../list-editor/ListParts";
import { useFirstMoments, useFlash } from "../list-editor/useListEditor";
import { LevelCell } from "./LevelCell";
import { copyDinoText, copyPlayerText, engramTotals, parseDinoPaste, parsePlayerPaste, type PasteResult } from "./level-model";
import { useOverrides } from "./OverridesProvider";

interface TableTexts {
  what: "player" | "dino";
  pasteTitle: string;
  pasteTip: string;
  pastePlaceholder: string;
  overwriteTitle: string;
  overwriteText: string;
  overwriteWarning: string;
  emptyTitle: string;
  emptyLoadText: string;
  failure: string;
}

function useLevelToolbar<T>(texts: TableTexts, rows: readonly T[], copy: () => string, parse: (text: string) => PasteResult<T>, replace: (rows: T[]) => void) {
  const [copied, flash] = useFlash(900);
  const [pasteOpen, setPasteOpen] = useState(false);
  const apply = (text: string) => {
    try {
      const out = parse(text);
      if (out.rows === null) toast.error(out.message);
      else {
        replace(out.rows);
        toast.success(out.message);
      }
    } catch {
      toast.error(texts.failure);
    }
    return true;
  };
  return { copied, copy: () => void copyText(copy()).then(flash).catch(() => undefined), pasteOpen, setPasteOpen, apply, count: rows.length };
}

function LoadDefaultsButton({ title, lines, actionLabel, onConfirm, label = "Load Defaults" }: { title: string; lines: string[]; actionLabel: string; onConfirm: () => void; label?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button className="button button-ghost" onClick={() => setOpen(true)}>
        <RotateCcw size={14} /> {label}
      </button>
      <ConfirmDialog open={open} onOpenChange={setOpen} title={title} description={lines[0]} actionLabel={actionLabel} onConfirm={onConfirm}>
        {lines.slice(1).map((l) => (
          <p key={l} className="muted">
            {l}
          </p>
        ))}
      </ConfirmDialog>
    </>
  );
}

const levelsWord = (n: number) => `${n} ${n === 1 ? "level" : "levels"}`;

function LevelTable<T extends { level: number; xpRequired: number }>(props: {
  texts: TableTexts;
  rows: readonly T[];
  copy: () => string;
  parse: (text: string) => PasteResult<T>;
  replace: (rows: T[]) => void;
  loadDefaults: () => void;
  add: () => void;
  remove: (i: number) => void;
  setXp: (i: number, n: number) => void;
  extraHeads?: string[];
  extraCells?: (row: T, i: number) => ReactNode;
}) {
  const { texts, rows } = props;
  const bar = useLevelToolbar(texts, rows, props.copy, props.parse, props.replace);
  const early = useFirstMoments();
  const heads = ["Level", "XP Required", ...(props.extraHeads ?? []), "Actions"];
  const paste = (
    <PasteDialog open={bar.pasteOpen} onOpenChange={bar.setPasteOpen} title={texts.pasteTitle} placeholder={texts.pastePlaceholder} tip={texts.pasteTip} onApply={bar.apply} />
  );
  if (early) return <SkeletonRows />;
  if (rows.length === 0)
    return (
      <div className="override-empty-state">
        <p>{texts.emptyTitle}</p>
        <div className="override-toolbar">
          <LoadDefaultsButton title={texts.overwriteTitle} lines={[texts.emptyLoadText]} actionLabel="Load Defaults" onConfirm={props.loadDefaults} />
          <button className="button" onClick={props.add}>
            <Plus size={14} /> Add First Level
          </button>
        </div>
        {paste}
      </div>
    );
  return (
    <div className="override-level-table">
      <div className="override-toolbar">
        <CopyButton copied={bar.copied} onClick={bar.copy} />
        <button className="button button-ghost" onClick={() => bar.setPasteOpen(true)}>
          <ClipboardPaste size={14} /> Paste
        </button>
        <LoadDefaultsButton
          title={texts.overwriteTitle}
          lines={[texts.overwriteText, texts.overwriteWarning, `Current configuration: ${levelsWord(rows.length)}`]}
          actionLabel="Overwrite with Defaults"
          onConfirm={props.loadDefaults}
        />
      </div>
      <WindowedRows
        label={texts.what === "player" ? "Custom player levels" : "Custom dino levels"}
        items={rows.map((row, i) => ({ row, i }))}
        columns={heads.length}
        header={
          <tr>
            {heads.map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        }
        renderRow={({ row, i }) => (
          <tr key={i} className="override-row">
            <td>{row.level}</td>
            <td>
              <LevelCell label={`XP Required, level ${row.level}`} value={row.xpRequired} onWrite={(n) => props.setXp(i, n)} />
            </td>
            {props.extraCells?.(row, i)}
            <td className="override-actions">
              <button className="button button-ghost icon-button" aria-label={`Remove level ${row.level}`} title="Remove" disabled={rows.length <= 1} onClick={() => props.remove(i)}>
                <Trash2 size={14} />
              </button>
              {i === rows.length - 1 && (
                <button className="button button-ghost icon-button" aria-label="Add level" title="Add level" onClick={props.add}>
                  <Plus size={14} />
                </button>
              )}
            </td>
          </tr>
        )}
      />
      {paste}
    </div>
  );
}

const PLAYER_TEXTS: TableTexts = {
  what: "player",
  pasteTitle: "Paste player level overrides",
  pasteTip: "Tip: Include both LevelExperienceRampOverrides and OverridePlayerLevelEngramPoints lines. Missing engram points will use defaults for standard levels and 0 for high levels.",
  pastePlaceholder: "LevelExperienceRampOverrides=(ExperiencePointsForLevel[0]=5,ExperiencePointsForLevel[1]=20)\nOverridePlayerLevelEngramPoints=8\nOverridePlayerLevelEngramPoints=8",
  overwriteTitle: "Load Default Player Levels?",
  overwriteText: "This will overwrite all current player level configurations with the default ARK progression values.",
  overwriteWarning: "This action cannot be undone. All your custom experience requirements and engram point allocations will be lost.",
  emptyTitle: "No player levels configured",
  emptyLoadText: "This will load the default ARK player level progression with standard experience requirements and engram point allocations.",
  failure: "Failed to parse the pasted player level data",
};

const DINO_TEXTS: TableTexts = {
  what: "dino",
  pasteTitle: "Paste dino level overrides",
  pasteTip: "Tip: Include LevelExperienceRampOverrides lines for dino experience requirements.",
  pastePlaceholder: "LevelExperienceRampOverrides=(ExperiencePointsForLevel[0]=10,ExperiencePointsForLevel[1]=20)",
  overwriteTitle: "Load Default Dino Levels?",
  overwriteText: "This will overwrite all current dino level configurations with the default ARK progression values.",
  overwriteWarning: "This action cannot be undone. All your custom experience requirements will be lost.",
  emptyTitle: "No dino levels configured",
  emptyLoadText: "This will load the default ARK dino level progression with standard experience requirements.",
  failure: "Failed to parse the pasted dino level data",
};

export function PlayerLevelTable() {
  const o = useOverrides();
  const totals = engramTotals(o.playerLevels);
  return (
    <LevelTable
      texts={PLAYER_TEXTS}
      rows={o.playerLevels}
      copy={() => copyPlayerText(o.playerLevels)}
      parse={parsePlayerPaste}
      replace={o.setPlayerLevels}
      loadDefaults={o.loadDefaultPlayerLevels}
      add={o.addPlayerLevel}
      remove={o.removePlayerLevel}
      setXp={(i, n) => o.updatePlayerLevel(i, "xpRequired", n)}
      extraHeads={["Engram Points", "Engram Total"]}
      extraCells={(row, i) => (
        <>
          <td>
            <LevelCell label={`Engram Points, level ${row.level}`} value={row.engramPoints} onWrite={(n) => o.updatePlayerLevel(i, "engramPoints", n)} />
          </td>
          <td>{totals[i]}</td>
        </>
      )}
    />
  );
}

export function DinoLevelTable() {
  const o = useOverrides();
  return (
    <LevelTable
      texts={DINO_TEXTS}
      rows={o.dinoLevels}
      copy={() => copyDinoText(o.dinoLevels)}
      parse={parseDinoPaste}
      replace={o.setDinoLevels}
      loadDefaults={o.loadDefaultDinoLevels}
      add={o.addDinoLevel}
      remove={o.removeDinoLevel}
      setXp={(i, n) => o.updateDinoLevel(i, "xpRequired", n)}
    />
  );
}

