import { ArrowDown, ArrowUp, Cpu, MemoryStick, Network } from "lucide-react";
import type { ReactNode } from "react";
import { useSystemMonitor } from "../../services/system-monitor";
import { byteRate, byteSize, linkSpeed, memoryDetails, rateShare } from "./resource-texts";
import "./resource-panel.css";

function Bar({ value, tone, label }: { value: number; tone: string; label: string }) {
  const v = Math.max(0, Math.min(100, value));
  return (
    <div className="bar" role="progressbar" aria-label={label} aria-valuenow={Math.round(v)}>
      <div className={`bar-fill bar-${tone}`} style={{ width: `${v}%` }} />
    </div>
  );
}

function Placeholder() {
  return <span className="placeholder-bar" aria-hidden />;
}

function Panel({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <section className="resource-card" aria-label={title}>
      <div className="resource-head">
        {icon}
        <h2>{title}</h2>
      </div>
      {children}
    </section>
  );
}

export function SystemResourcePanel() {
  const m = useSystemMonitor();
  const s = m.systemStats;
  const live = m.isConnected && s.timestamp > 0;
  const cpu = m.cpuInfo;
  const net = m.networkInfo;
  const memShare = s.memoryTotal > 0 ? (s.memoryUsed / s.memoryTotal) * 100 : 0;
  return (
    <div className="resource-panel" data-testid="system-resources">
      <Panel icon={<Cpu size={16} className="text-blue" aria-hidden />} title="CPU Usage">
        {live ? (
          <>
            <div className="resource-value" data-testid="cpu-usage">{s.cpuUsage.toFixed(1)}%</div>
            <Bar value={s.cpuUsage} tone="blue" label="CPU usage" />
          </>
        ) : (
          <Placeholder />
        )}
        <div className="muted small" data-testid="cpu-info">
          {cpu?.coreCount ? `${cpu.coreCount} Cores / ${cpu.threadCount} Threads • ${cpu.brand}` : live ? "" : <Placeholder />}
        </div>
      </Panel>
      <Panel icon={<MemoryStick size={16} className="text-green" aria-hidden />} title="Memory Usage">
        {live ? (
          <>
            <div className="resource-value">{memShare.toFixed(1)}%</div>
            <Bar value={memShare} tone="green" label="Memory usage" />
            <div className="muted small">
              {byteSize(s.memoryUsed)} / {byteSize(s.memoryTotal)} • {memoryDetails(m.memoryInfo)}
            </div>
          </>
        ) : (
          <Placeholder />
        )}
      </Panel>
      <Panel icon={<Network size={16} className="text-purple" aria-hidden />} title="Network Usage">
        {live ? (
          <>
            <div className="resource-rates">
              <span>
                <ArrowUp size={12} aria-label="Upload" /> {byteRate(s.networkUp)}
              </span>
              <span>
                <ArrowDown size={12} aria-label="Download" /> {byteRate(s.networkDown)}
              </span>
            </div>
            <Bar value={rateShare(s.networkUp)} tone="purple" label="Upload rate" />
            <Bar value={rateShare(s.networkDown)} tone="purple" label="Download rate" />
            <div className="muted small">
              {net?.adapterName ? `${net.adapterName} • ${linkSpeed(net.linkSpeedBps)}` : "Network details unavailable"}
            </div>
          </>
        ) : (
          <Placeholder />
        )}
      </Panel>
    </div>
  );
}
