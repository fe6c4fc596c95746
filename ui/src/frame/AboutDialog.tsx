import * as Tooltip from "@radix-ui/react-tooltip";
import { BookOpen, ExternalLink as ExternalIcon, GitBranch, Globe, MessageCircle } from "lucide-react";
import { Modal } from "../controls/Modal";
import { openExternal } from "../shell";
import { shownTesters, type ShownTester } from "../services/supporters";
import { useSupporters } from "../services/SupportersProvider";
import { useVersion } from "../services/VersionProvider";
import { RESOURCE_LINKS } from "./about-links";
import type { MenuDialogProps } from "./menu-dialog";
import "./about.css";

const ICONS = [Globe, GitBranch, BookOpen, MessageCircle];

function TesterChip({ tester }: { tester: ShownTester }) {
  const chip = (
    <span className="about-chip" tabIndex={tester.hint ? 0 : undefined} data-testid="beta-tester">
      {tester.name}
    </span>
  );
  if (!tester.hint) return chip;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{chip}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={4}>
          {tester.hint}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export function AboutDialog({ open, onOpenChange }: MenuDialogProps) {
  const { currentVersion } = useVersion();
  const { betaTesters } = useSupporters();
  const testers = shownTesters(betaTesters);
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title="About"
      className="about-dialog"
      footer={
        <button className="button" onClick={() => onOpenChange(false)}>
          Close
        </button>
      }
    >
      <div className="about-card about-header">
        <p className="about-maker">Kestrav&apos;s</p>
        <p className="about-title">ARK: Reridore Ascended™</p>
        <p className="about-subtitle">Server Manager</p>
        <span className="badge badge-blue" data-testid="about-version">
          {currentVersion ? `v${currentVersion}` : "..."}
        </span>
      </div>

      <section className="about-card" aria-label="Resources & Community">
        <h3 className="about-heading">Resources &amp; Community</h3>
        <div className="about-tiles">
          {RESOURCE_LINKS.map((link, i) => {
            const Icon = ICONS[i];
            return (
              <a
                key={link.title}
                className="about-tile"
                href={link.href}
                onClick={(e) => {
                  e.preventDefault();
                  void openExternal(link.href);
                }}
              >
                <Icon size={18} aria-hidden="true" />
                <span className="about-tile-text">
                  <span className="about-tile-title">{link.title}</span>
                  <span className="about-tile-subtitle">{link.subtitle}</span>
                </span>
                <ExternalIcon size={12} aria-hidden="true" className="about-tile-mark" />
              </a>
            );
          })}
        </div>
      </section>

      {testers.length > 0 && (
        <section className="about-card" aria-label="Beta Testers">
          <h3 className="about-heading">Beta Testers</h3>
          <div className="about-chips">
            {testers.map((t) => (
              <TesterChip key={t.key} tester={t} />
            ))}
          </div>
        </section>
      )}

      <p className="about-footer">Built by Kestrav with the help of everyone who tested, reported and suggested.</p>
    </Modal>
  );
}
