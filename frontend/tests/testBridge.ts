import type { NativeBridge, EventHandler } from '../src/bridge/nativeBridge';

export type OpHandler = (input: unknown) => unknown | Promise<unknown>;

interface Deferred {
  resolve(value: unknown): void;
  reject(text: string): void;
}

/**
 * A stand-in for the desktop shell with the bridge's interface: ops answer from a table of
 * handlers (a thrown string is the native error text), commands are recorded, events are pushed
 * by the test. `hold(op)` makes the next calls of an op wait until the test answers them.
 */
export class TestBridge implements NativeBridge {
  calls: Array<{ command: string; args: unknown }> = [];
  ops = new Map<string, OpHandler>();
  commands = new Map<string, OpHandler>();
  private listeners = new Map<string, Set<EventHandler>>();
  private held = new Map<string, Deferred[]>();
  private holding = new Set<string>();
  listenError: string | null = null;

  constructor(snapshot?: unknown) {
    if (snapshot !== undefined) this.ops.set('snapshot', () => snapshot);
  }

  op(name: string, handler: OpHandler): this {
    this.ops.set(name, handler);
    return this;
  }

  command(name: string, handler: OpHandler): this {
    this.commands.set(name, handler);
    return this;
  }

  hold(op: string): void {
    this.holding.add(op);
  }

  /** The calls of one op still waiting for an answer. */
  waiting(op: string): Deferred[] {
    return this.held.get(op) ?? [];
  }

  answer(op: string, value: unknown): void {
    const next = this.held.get(op)?.shift();
    if (!next) throw new Error(`no held call of ${op}`);
    next.resolve(value);
  }

  fail(op: string, text: string): void {
    const next = this.held.get(op)?.shift();
    if (!next) throw new Error(`no held call of ${op}`);
    next.reject(text);
  }

  opCalls(op?: string): Array<{ op: string; input: unknown }> {
    return this.calls
      .filter((c) => c.command === 'app_command')
      .map((c) => c.args as { op: string; input: unknown })
      .filter((c) => op === undefined || c.op === op);
  }

  async invoke(command: string, args?: unknown): Promise<unknown> {
    this.calls.push({ command, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
    if (command === 'app_command') {
      const { op, input } = args as { op: string; input: unknown };
      if (this.holding.has(op)) {
        return new Promise((resolve, reject) => {
          const list = this.held.get(op) ?? [];
          list.push({ resolve, reject });
          this.held.set(op, list);
        });
      }
      const handler = this.ops.get(op);
      if (!handler) throw `Operación desconocida: ${op}`;
      return handler(input);
    }
    const handler = this.commands.get(command);
    if (!handler) throw `Comando desconocido: ${command}`;
    return handler(args);
  }

  async listen(name: string, handler: EventHandler) {
    if (this.listenError !== null) throw this.listenError;
    let set = this.listeners.get(name);
    if (!set) this.listeners.set(name, (set = new Set()));
    const entry: EventHandler = (p) => handler(p);
    set.add(entry);
    return () => {
      this.listeners.get(name)?.delete(entry);
    };
  }

  listenerCount(name: string): number {
    return this.listeners.get(name)?.size ?? 0;
  }

  emit(name: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(name) ?? [])]) handler(payload);
  }
}
