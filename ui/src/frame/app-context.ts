import context from "../../app-context.json";

// The build's description of the application, shared with the back end.
export const APP_VERSION: string = context.version;
export const APP_TITLE: string = context.windows[0].title;
export const DOCUMENTATION_URL: string = context.links.documentation;
export const EOS_STATUS_PAGE_URL: string = context.links.eosStatusPage;
