// A dialog the File menu opens. The menu owns its open state.
export interface MenuDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

// Window event that opens the certificate notice from anywhere (a dialog outside the menu sends it).
export const OPEN_CERTIFICATE_NOTICE_EVENT = "open-eos-certificate-notice";
