// The reply records of the back end's commands that the pages know, as the command map
// (commands.ts) names them: R.<Name>.
export {};
