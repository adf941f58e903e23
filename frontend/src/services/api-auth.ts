// What the request functions learn from the session: its bearer token and the
// count of its sign-ins and sign-outs. The session module hands both in as
// hooks, so the request code does not import the session (which imports it).
let tokenSource: () => string | null = () => null;
let epochSource: () => number = () => 0;

export function setAuthTokenSource(fn: () => string | null): void {
  tokenSource = fn;
}

export function setSessionEpochSource(fn: () => number): void {
  epochSource = fn;
}

export const authToken = (): string | null => tokenSource();

/** Changes with every sign-in and sign-out: an answer read across a change belongs to the old session. */
export const getSessionEpoch = (): number => epochSource();
