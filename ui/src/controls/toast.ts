import { toast } from "sonner";
import { errorText } from "../shell";

export function notifySuccess(title: string, description?: string): void {
  toast.success(title, { description });
}

// "Failed to <operation>" in the title, the back end's text unchanged in the description.
export function notifyError(operation: string, error: unknown, opts: { duration?: number } = {}): void {
  toast.error(`Failed to ${operation}`, { description: errorText(error), duration: opts.duration });
}

export function notifyInfo(title: string, description?: string): void {
  toast.info(title, { description });
}
