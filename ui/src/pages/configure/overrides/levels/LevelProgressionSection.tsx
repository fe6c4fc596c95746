import { Loader2 } from "lucide-react";
import { lazy, Suspense, useState } from "react";
import { ConfirmDialog } from "../../../../controls/ConfirmDialog";
import { SwitchField } from "../../../../controls/Switch";
import { SliderField, useSettingBinding } from "../../fields";
import { useOverrides } from "./OverridesProvider";

const PlayerLevelTable = lazy(() => import("./LevelTables").then((m) => ({ default: m.PlayerLevelTable })));
const DinoLevelTable = lazy(() => import("./LevelTables").then((m) => ({ default: m.DinoLevelTable })));

const spinner = (
  <div className="override-loading" role="status">
    <Loader2 size={16} className="spin" /> Loading...
  </div>
);

export function LevelProgressionSection() {
  const o = useOverrides();
  const maxPlayer = useSettingBinding("overrideMaxExperiencePointsPlayer");
  const maxDino = useSettingBinding("overrideMaxExperiencePointsDino");
  const [asking, setAsking] = useState<"players" | "dinos" | null>(null);
  const players = o.enableCustomPlayerLevels;
  const dinos = players && o.enableDinoLevels;
  return (
    <div className="override-editor">
      <div className="override-intro">
        <p className="muted">View and edit custom experience requirements and engram point rewards for player and dino levels.</p>
        {(players || o.enableDinoLevels) && (
          <span className="badge" data-testid="level-badge">
            {[players && "Player levels enabled", o.enableDinoLevels && "Dino levels enabled"].filter(Boolean).join(" • ")}
          </span>
        )}
      </div>
      <div className="override-two-columns">
        <SliderField iniSetting={maxPlayer} id="overrideMaxExperiencePointsPlayer" label="Max Experience Points (Player)" min={0} max={5000000000} step={1000} />
        <SliderField iniSetting={maxDino} id="overrideMaxExperiencePointsDino" label="Max Experience Points (Dino)" min={0} max={50000000} step={1000} />
      </div>
      <div className="override-two-columns" data-setting-id="levelProgressionOverrides">
        <div>
          <SwitchField label="Enable custom level progressions" checked={players} onCheckedChange={(on) => (on ? o.setEnableCustomPlayerLevels(true) : setAsking("players"))} />
          {players && (
            <>
              <h4 className="panel-subheading">Custom Player Levels</h4>
              <Suspense fallback={spinner}>
                <PlayerLevelTable />
              </Suspense>
            </>
          )}
        </div>
        <div>
          {players && <SwitchField label="Enable dino level progressions" checked={o.enableDinoLevels} onCheckedChange={(on) => (on ? o.setEnableDinoLevels(true) : setAsking("dinos"))} />}
          {dinos && (
            <>
              <h4 className="panel-subheading">Custom Dino Levels</h4>
              <Suspense fallback={spinner}>
                <DinoLevelTable />
              </Suspense>
            </>
          )}
        </div>
      </div>
      <ConfirmDialog
        open={asking === "players"}
        onOpenChange={(open) => !open && setAsking(null)}
        title="Disable Custom Level Progressions?"
        description="This will remove all custom player and dino level progression data from your server configuration (INI files). You'll lose all custom XP requirements and engram point settings. This action cannot be undone."
        actionLabel="Remove Configuration"
        destructive
        onConfirm={() => o.setEnableCustomPlayerLevels(false)}
      />
      <ConfirmDialog
        open={asking === "dinos"}
        onOpenChange={(open) => !open && setAsking(null)}
        title="Disable Dino Level Progressions?"
        description="This will remove all custom dino level progression data from your server configuration (INI files). You'll lose all custom dino XP requirements. This action cannot be undone."
        actionLabel="Remove Configuration"
        destructive
        onConfirm={() => o.setEnableDinoLevels(false)}
      />
    </div>
  );
}
