// The building blocks' stylesheet comes before every screen's, which may refine it.
import './components.css';
export { cn } from './cn';
export { formatTime, formatMegabytes, formatCount, clamp } from './format';
export {
  Card,
  SectionHeading,
  Field,
  TextInput,
  SelectInput,
  ToggleRow,
  EmptyState,
  TextLink,
  Button,
  FileButton,
  type ButtonVariant,
  type ButtonSize,
  type SelectOption,
} from './layout';
export { ModalDialog, type ModalDialogProps } from './ModalDialog';
export { StatusBadge, statusTone } from './StatusBadge';
export { Avatar, avatarInitial } from './Avatar';
export { useAssetPreview, LayerPreview, OverlayPreview, formatTimer, progressPercent, type PreviewLayer, type PreviewOverlay } from './preview';
